/*
 * Writes job events as JSON objects onto a caller's string in one pass: a "type" member from the
 * tag table, then that event's own members. Members tracks commas within one object, and Fields
 * chooses, per event alternative, which members to write and in what order. Free helpers write
 * numbers, pairs, complex numbers, lists, escaped strings and the scene's media, layers and
 * shapes. The overload that takes a stop callback passes it down to the raster writers, so a long
 * raster can be abandoned part way; the call then answers false.
 */
#include "job/event.hpp"

#include <functional>
#include <type_traits>

#include "format/number.hpp"

namespace quarnelite::job {
namespace {

// Order matters, not just count: tag() indexes this table by the variant's alternative index, so
// entry k must name EventVariant's k-th alternative. The assert below only catches a missing or
// extra entry.
constexpr std::string_view tags[] = {
    "started",      "scene",       "permittivity", "mode",          "sweep_point",        "field",
    "s_parameters", "finished",    "mode_field",   "sweep_shapes",  "sweep_permittivity", "sweep_mode",
    "sweep",        "sweep_field", "cut",          "solver",        "solve_error",        "fdtd_frame",
    "fdtd_progress", "fdtd_spectrum", "fdtd_resonances"};
static_assert(std::size(tags) == std::variant_size_v<EventVariant>);

// Writes the members of one object: each call adds ",\"name\":value".
class Members {
 public:
  // Keeps a reference to `out`, so the string must outlive it. It writes neither brace; callers
  // push those around it. A fresh Members on the same string starts its own comma count, which is
  // how nested objects begin without a leading comma.
  explicit Members(std::string& out) : out_(out) {}

  Members& text(std::string_view name, std::string_view value) {
    key(name);
    append_json_string(out_, value);
    return *this;
  }
  Members& number(std::string_view name, double value) {
    key(name);
    format::append_event_number(out_, value);
    return *this;
  }
  Members& count(std::string_view name, std::uint64_t value) {
    key(name);
    // Counts go out as plain decimal integers, not through the event number format used for
    // doubles.
    out_.append(std::to_string(value));
    return *this;
  }
  Members& flag(std::string_view name, bool value) {
    key(name);
    out_.append(value ? "true" : "false");
    return *this;
  }
  template <typename F>
  Members& raw(std::string_view name, F&& write) {
    key(name);
    write(out_);
    return *this;
  }

 private:
  void key(std::string_view name) {
    // For text("a", x).count("b", 1), the first call writes "a": with no comma and the second
    // writes ,"b":1.
    if (!first_) out_.push_back(',');
    first_ = false;
    append_json_string(out_, name);
    out_.push_back(':');
  }
  std::string& out_;
  bool first_ = true;
};

void number(std::string& out, double x) { format::append_event_number(out, x); }
// A pair is a two-element JSON array, [x,y]; complex numbers reuse it as [real,imag].
void pair(std::string& out, const Pair& p) {
  out.push_back('[');
  number(out, p[0]);
  out.push_back(',');
  number(out, p[1]);
  out.push_back(']');
}
void complex(std::string& out, std::complex<double> z) { pair(out, Pair{z.real(), z.imag()}); }

template <typename T, typename F>
void list(std::string& out, const std::vector<T>& items, F&& write) {
  // An empty vector gives []; each item after the first gets a leading comma.
  out.push_back('[');
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k) out.push_back(',');
    write(out, items[k]);
  }
  out.push_back(']');
}

// These builders capture their argument by reference, so the returned writer must run while that
// argument lives. Each is passed straight into raw within one statement, where it runs at once.
auto numbers(const std::vector<double>& v) {
  return [&v](std::string& out) { list(out, v, [](std::string& o, double x) { number(o, x); }); };
}
auto pair_of(const Pair& p) {
  return [&p](std::string& out) { pair(out, p); };
}
// Captures the number by value, since it is handed a copy.
auto complex_of(std::complex<double> z) {
  return [z](std::string& out) { complex(out, z); };
}
auto text_pair(const TextPair& p) {
  return [&p](std::string& out) {
    out.push_back('[');
    append_json_string(out, p[0]);
    out.push_back(',');
    append_json_string(out, p[1]);
    out.push_back(']');
  };
}
auto shapes_of(const std::vector<SceneShape>& shapes) {
  return [&shapes](std::string& out) {
    list(out, shapes, [](std::string& o, const SceneShape& s) { append_json(o, s); });
  };
}

// The visitor for one event: each overload writes that alternative's members, and the order of its
// calls is the order of the keys in the JSON.
struct Fields {
  Members& m;
  // Polled inside rasters when given; `cut` is set once it has answered true.
  const std::function<bool()>* stop = nullptr;
  bool* cut = nullptr;

  // Without a stop callback the raster is written whole. With one, write_json_until polls it, and
  // once any raster has been cut, later rasters of the same event are not started.
  auto raster_of(const raster::Raster& r) const {
    return [this, &r](std::string& out) {
      if (!stop) {
        raster::write_json(out, r);
      } else if (!*cut && !raster::write_json_until(out, r, *stop)) {
        *cut = true;
      }
    };
  }

  void operator()(const event::Started& e) const { m.text("job", e.job).text("kind", e.kind); }
  void operator()(const event::Scene& e) const {
    m.raw("x_um", pair_of(e.x_um)).raw("y_um", pair_of(e.y_um)).raw("z_um", pair_of(e.z_um));
    m.number("wavelength_um", e.wavelength_um);
    m.raw("substrate", [&](std::string& o) { append_json(o, e.substrate); });
    m.raw("cladding", [&](std::string& o) { append_json(o, e.cladding); });
    m.raw("layers", [&](std::string& o) {
      list(o, e.layers, [](std::string& oo, const SceneLayer& l) { append_json(oo, l); });
    });
    m.raw("shapes", shapes_of(e.shapes));
  }
  void operator()(const event::Permittivity& e) const {
    m.text("view", e.view).raw("axes", text_pair(e.axes)).number("wavelength_um", e.wavelength_um);
    m.raw("raster", raster_of(e.raster));
  }
  void operator()(const event::Mode& e) const {
    m.text("label", e.label).number("wavelength_um", e.wavelength_um);
    m.raw("effective_index", complex_of(e.effective_index)).number("te_fraction", e.te_fraction);
    m.raw("intensity", raster_of(e.intensity)).number("cut_y_um", e.cut_y_um);
  }
  void operator()(const event::SweepPoint& e) const {
    m.text("parameter", e.parameter).number("value", e.value).number("wavelength_um", e.wavelength_um);
    m.raw("effective_indices", [&](std::string& o) {
      list(o, e.effective_indices, [](std::string& oo, std::complex<double> z) { complex(oo, z); });
    });
    m.raw("te_fractions", numbers(e.te_fractions));
  }
  void operator()(const event::Field& e) const {
    m.text("label", e.label).number("wavelength_um", e.wavelength_um).number("z_um", e.z_um);
    m.raw("intensity", raster_of(e.intensity));
  }
  void operator()(const event::SParameters& e) const {
    m.number("wavelength_um", e.wavelength_um);
    m.raw("ports", [&](std::string& o) {
      list(o, e.ports, [](std::string& oo, const std::string& p) { append_json_string(oo, p); });
    });
    m.raw("effective_indices", numbers(e.effective_indices));
    m.raw("s", [&](std::string& o) {
      list(o, e.s, [](std::string& oo, const std::vector<std::complex<double>>& row) {
        list(oo, row, [](std::string& ooo, std::complex<double> z) { complex(ooo, z); });
      });
    });
  }
  void operator()(const event::Finished& e) const {
    m.raw("stopped", [&](std::string& o) {
      // JSON null when no stop reason was seen.
      if (e.stopped) {
        append_json_string(o, *e.stopped);
      } else {
        o.append("null");
      }
    });
    m.number("seconds", e.seconds);
  }
  void operator()(const event::ModeField& e) const {
    m.text("label", e.label).number("wavelength_um", e.wavelength_um).text("component", e.component);
    m.raw("values", raster_of(e.values));
  }
  void operator()(const event::SweepShapes& e) const {
    m.count("point", e.point).number("value", e.value).raw("shapes", shapes_of(e.shapes));
  }
  void operator()(const event::SweepPermittivity& e) const {
    m.count("point", e.point).number("value", e.value).text("view", e.view).raw("axes", text_pair(e.axes));
    m.number("wavelength_um", e.wavelength_um).raw("raster", raster_of(e.raster));
  }
  void operator()(const event::SweepMode& e) const {
    m.count("point", e.point).number("value", e.value).text("label", e.label);
    m.number("wavelength_um", e.wavelength_um).raw("effective_index", complex_of(e.effective_index));
    m.number("te_fraction", e.te_fraction).raw("intensity", raster_of(e.intensity));
    m.text("component", e.component).raw("field", raster_of(e.field)).number("cut_y_um", e.cut_y_um);
  }
  void operator()(const event::Sweep& e) const {
    m.text("parameter", e.parameter).number("from", e.from).number("to", e.to).count("points", e.points);
  }
  void operator()(const event::SweepField& e) const {
    m.count("point", e.point).number("value", e.value).text("label", e.label);
    m.number("wavelength_um", e.wavelength_um).number("z_um", e.z_um).raw("intensity", raster_of(e.intensity));
  }
  void operator()(const event::Cut& e) const { m.text("normal", e.normal).number("at_um", e.at_um); }
  void operator()(const event::Solver& e) const {
    m.text("module", e.module);
    m.raw("cells", [&](std::string& o) {
      // Two integer cell counts, written with to_string rather than the event number format.
      o.append("[" + std::to_string(e.cells[0]) + "," + std::to_string(e.cells[1]) + "]");
    });
    m.number("step_um", e.step_um).count("unknowns", e.unknowns);
    m.raw("details", [&](std::string& o) {
      // text_pair builds the writer and calls it at once on the list's output string.
      list(o, e.details, [](std::string& oo, const TextPair& p) { text_pair(p)(oo); });
    });
  }
  void operator()(const event::SolveError& e) const {
    // A point number when present, JSON null otherwise.
    m.raw("point", [&](std::string& o) { o.append(e.point ? std::to_string(*e.point) : std::string("null")); });
    m.number("value", e.value).text("measure", e.measure).number("error", e.error);
  }
  void operator()(const event::FdtdFrame& e) const {
    m.count("step", e.step).number("time_um", e.time_um).text("field", e.field).number("z_um", e.z_um);
    m.count("nx", e.nx).count("ny", e.ny).raw("x_um", pair_of(e.x_um)).raw("y_um", pair_of(e.y_um));
    m.number("peak", e.peak).text("data", e.data);
  }
  void operator()(const event::FdtdProgress& e) const {
    m.count("step", e.step).number("time_um", e.time_um).number("until_um", e.until_um).number("decay", e.decay);
    // JSON null when the optional fraction is empty.
    m.raw("fraction", [&](std::string& o) {
      if (e.fraction) {
        number(o, *e.fraction);
      } else {
        o.append("null");
      }
    });
    m.number("steps_seconds", e.steps_seconds).number("frames_seconds", e.frames_seconds);
    m.number("cell_updates_per_second", e.cell_updates_per_second);
  }
  void operator()(const event::FdtdSpectrum& e) const {
    m.text("monitor", e.monitor).text("kind", e.kind).text("quantity", e.quantity);
    m.raw("wavelengths_um", numbers(e.wavelengths_um));
    m.raw("series", [&](std::string& o) {
      list(o, e.series, [](std::string& oo, const fdtd::SpectrumSeries& s) {
        oo.push_back('{');
        Members(oo).text("label", s.label).raw("values", numbers(s.values));
        oo.push_back('}');
      });
    });
    m.number("time_um", e.time_um).flag("last", e.last);
  }
  void operator()(const event::FdtdResonances& e) const {
    m.text("monitor", e.monitor).raw("position_um", numbers(e.position_um)).text("component", e.component);
    m.raw("resonances", [&](std::string& o) {
      list(o, e.resonances, [](std::string& oo, const fdtd::FoundResonance& r) {
        oo.push_back('{');
        // Each resonance becomes an object with six numeric members in this fixed order.
        Members(oo)
            .number("wavelength_um", r.wavelength_um)
            .number("frequency", r.frequency)
            .number("q", r.q)
            .number("decay", r.decay)
            .number("amplitude", r.amplitude)
            .number("error", r.error);
        oo.push_back('}');
      });
    });
  }
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_json_escaped(out, text);
  out.push_back('"');
}

void append_json_escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  for (const char c : text) {
    // As unsigned char, bytes of 0x80 and above compare as large rather than negative. They
    // therefore skip the control-byte branch and are copied unchanged, which leaves UTF-8
    // sequences intact.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (byte < 0x20) {
          out.append("\\u00");
          out.push_back(hex[byte >> 4]);
          out.push_back(hex[byte & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
}

void append_json(std::string& out, const SceneMedium& medium) {
  out.push_back('{');
  Members(out).text("material", medium.material).number("eps", medium.eps);
  out.push_back('}');
}

void append_json(std::string& out, const SceneLayer& layer) {
  out.push_back('{');
  Members(out)
      .text("name", layer.name)
      .raw("z_um", pair_of(layer.z_um))
      .raw("material", [&](std::string& o) { append_json(o, layer.material); })
      .raw("background", [&](std::string& o) { append_json(o, layer.background); });
  out.push_back('}');
}

void append_json(std::string& out, const SceneShape& shape) {
  out.push_back('{');
  Members(out).text("layer", shape.layer).raw("outline", [&](std::string& o) {
    list(o, shape.outline, [](std::string& oo, const Pair& p) { pair(oo, p); });
  });
  out.push_back('}');
}

std::string_view Event::tag() const { return tags[value.index()]; }

// No stop callback: Fields gets a null stop and cut, so every raster is written whole.
void Event::append_json(std::string& out) const {
  out.push_back('{');
  Members m(out);
  m.text("type", tag());
  std::visit(Fields{m}, value);
  out.push_back('}');
}

bool Event::append_json(std::string& out, const std::function<bool()>& stop) const {
  // Local to this call, so a cut in one event never carries into the next.
  bool cut = false;
  out.push_back('{');
  Members m(out);
  m.text("type", tag());
  std::visit(Fields{m, &stop, &cut}, value);
  // The closing brace is written even after a cut.
  out.push_back('}');
  // True when every raster was written in full.
  return !cut;
}

// A fresh string holding just this event's object, written without a stop callback.
std::string Event::json() const {
  std::string out;
  append_json(out);
  return out;
}

}  // namespace quarnelite::job
