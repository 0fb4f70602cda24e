/*
 * Turns a JSON netlist into an S-parameter spectrum. read_data parses the document into ordered
 * instances, optional connections and ports; each instance becomes a Settings whose build consumes
 * the members its kind needs, and whatever members remain are read as numeric parameters.
 * circuit_spectrum adds every component, then applies those parameters, connects, exposes ports,
 * checks the wavelengths, compiles, and writes every matrix into one flat array. Each stage stops
 * at its first failure; document errors carry a mark, while build and netlist errors are
 * error::Error values.
 */
#include "facade/circuit.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "circuit/components/coupler.hpp"
#include "circuit/components/ring.hpp"
#include "circuit/components/splitter.hpp"
#include "circuit/netlist.hpp"
#include "circuit/solve.hpp"
#include "circuit/spectrum.hpp"
#include "compact/touchstone.hpp"
#include "error/try.hpp"
#include "facade/touchstone.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/event.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::facade::circuit {
namespace {

namespace lib = quarnelite::circuit;
namespace components = quarnelite::circuit::components;
using run::document::Mark;
using run::document::Node;
using run::document::ReadError;
using Kind = Node::Kind;

// Lists the kinds in the order Settings::build tests them; it is quoted in the messages for a
// missing or unknown kind and returned by kinds().
constexpr std::string_view kinds_list =
    "waveguide, bend, phase-shifter, coupler, directional-coupler, y-branch, ring-all-pass, ring-add-drop, "
    "terminator, touchstone, fixed";

// Pairs a message with its document mark; every reader below reports its errors this way.
std::unexpected<ReadError> refuse(std::string message, Mark mark) {
  return std::unexpected(ReadError{std::move(message), mark});
}

// ---- the document ----

std::expected<Ordered<SettingsMap>, ReadError> read_instances(Node& node) {
  // Instances keep document order and repeated instance names are not refused here; within one
  // instance, a repeated member name keeps its later value because insert_or_assign overwrites.
  if (node.kind != Kind::Object) return refuse(run::document::invalid_type(node, "an object"), node.mark);
  Ordered<SettingsMap> out;
  out.reserve(node.members.size());
  for (auto& [key, value] : node.members) {
    if (value.kind != Kind::Object) return refuse(run::document::invalid_type(value, "a map"), value.mark);
    SettingsMap settings;
    for (auto& [name, item] : value.members) settings.insert_or_assign(std::move(name.text), std::move(item));
    out.emplace_back(std::move(key.text), std::move(settings));
  }
  return out;
}

// Moves the text out of the node, so a node's text is meant to be read only once.
std::expected<std::string, ReadError> read_string(Node& node) {
  if (node.kind != Kind::String) return refuse(run::document::invalid_type(node, "a string"), node.mark);
  return std::move(node.text);
}

std::expected<std::vector<std::pair<std::string, std::string>>, ReadError> read_connections(Node& node) {
  if (node.kind != Kind::Array) return refuse(run::document::invalid_type(node, "a sequence"), node.mark);
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(node.items.size());
  for (Node& pair : node.items) {
    constexpr std::string_view expected = "an array of length 2";
    if (pair.kind != Kind::Array) return refuse(run::document::invalid_type(pair, expected), pair.mark);
    std::string ends[2];
    for (std::size_t k = 0; k < 2; ++k) {
      // k is how many ends were read so far, so a one-element pair reports length 1 and an empty
      // pair length 0.
      if (k >= pair.items.size()) return refuse(fmt::format("invalid length {}, expected {}", k, expected), pair.mark);
      auto text = read_string(pair.items[k]);
      if (!text) return std::unexpected(text.error());
      ends[k] = std::move(*text);
    }
    // Both ends are read before extra items are looked at, so a bad first or second end is
    // reported ahead of trailing items.
    if (pair.items.size() > 2) return refuse("trailing characters", pair.items[2].mark);
    out.emplace_back(std::move(ends[0]), std::move(ends[1]));
  }
  return out;
}

// Port entries keep document order; each value is the string that net.expose later receives
// alongside the entry's name.
std::expected<Ordered<std::string>, ReadError> read_ports(Node& node) {
  if (node.kind != Kind::Object) return refuse(run::document::invalid_type(node, "an object"), node.mark);
  Ordered<std::string> out;
  out.reserve(node.members.size());
  for (auto& [key, value] : node.members) {
    auto text = read_string(value);
    if (!text) return std::unexpected(text.error());
    out.emplace_back(std::move(key.text), std::move(*text));
  }
  return out;
}

std::expected<Data, ReadError> read_object(Node& root) {
  // A field's index in this table selects its reader below and its slot in seen.
  static constexpr std::string_view fields[] = {"instances", "connections", "ports"};
  Data data;
  bool seen[3] = {false, false, false};
  for (auto& [key, value] : root.members) {
    std::size_t field = 0;
    while (field < 3 && fields[field] != key.text) ++field;
    if (field == 3)
      return refuse(fmt::format("unknown field `{}`, expected one of `instances`, `connections`, `ports`",
                                format::excerpt(key.text)),
                    key.mark);
    if (seen[field]) return refuse(fmt::format("duplicate field `{}`", format::excerpt(key.text)), key.mark);
    seen[field] = true;
    if (field == 0) {
      auto instances = read_instances(value);
      if (!instances) return std::unexpected(instances.error());
      data.instances = std::move(*instances);
    } else if (field == 1) {
      auto connections = read_connections(value);
      if (!connections) return std::unexpected(connections.error());
      data.connections = std::move(*connections);
    } else {
      auto ports = read_ports(value);
      if (!ports) return std::unexpected(ports.error());
      data.ports = std::move(*ports);
    }
  }
  // connections may be absent and then stays empty; instances and ports must appear, which is
  // checked only after every field was read.
  if (!seen[0]) return refuse("missing field `instances`", root.mark);
  if (!seen[2]) return refuse("missing field `ports`", root.mark);
  return data;
}

// By position: instances, connections (may be missing), ports.
std::expected<Data, ReadError> read_array(Node& root) {
  constexpr std::string_view expected = "struct Data with 3 elements";
  auto& items = root.items;
  if (items.empty()) return refuse(fmt::format("invalid length 0, expected {}", expected), root.mark);
  Data data;
  auto instances = read_instances(items[0]);
  if (!instances) return std::unexpected(instances.error());
  data.instances = std::move(*instances);
  if (items.size() >= 2) {
    auto connections = read_connections(items[1]);
    if (!connections) return std::unexpected(connections.error());
    data.connections = std::move(*connections);
  }
  if (items.size() < 3) return refuse(fmt::format("invalid length 2, expected {}", expected), root.mark);
  auto ports = read_ports(items[2]);
  if (!ports) return std::unexpected(ports.error());
  data.ports = std::move(*ports);
  if (items.size() > 3) return refuse("trailing characters", items[3].mark);
  return data;
}

// ---- compact JSON of a member's value, as messages show it ----

void append_compact(std::string& out, const Node& node) {
  // Used by error messages to show an offending value; strings and datetimes are both written as
  // JSON strings, and big integers as their digits.
  switch (node.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += node.flag ? "true" : "false"; return;
    case Kind::Int: out += std::to_string(node.integer); return;
    case Kind::Big: out += node.text; return;
    case Kind::Float: format::append_event_number(out, node.number); return;
    case Kind::String:
    case Kind::Datetime: job::append_json_string(out, node.text); return;
    case Kind::Array:
      out.push_back('[');
      for (std::size_t k = 0; k < node.items.size(); ++k) {
        if (k) out.push_back(',');
        append_compact(out, node.items[k]);
      }
      out.push_back(']');
      return;
    case Kind::Object: {
      // As a settings map holds it: byte order, the later repeat winning.
      std::map<std::string_view, const Node*> sorted;
      // For example {"b":1,"a":2,"b":3} renders as {"a":2,"b":3}.
      for (const auto& [key, value] : node.members) sorted.insert_or_assign(key.text, &value);
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : sorted) {
        if (!first) out.push_back(',');
        first = false;
        job::append_json_string(out, key);
        out.push_back(':');
        append_compact(out, *value);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string compact(const Node& node) {
  std::string out;
  append_compact(out, node);
  return out;
}

// Accepts only the three numeric kinds; a string such as "1.5", a boolean or null gives nullopt,
// so callers report a type error.
std::optional<double> number_of(const Node& node) {
  switch (node.kind) {
    case Kind::Int: return static_cast<double>(node.integer);
    // Beyond 64 bits: the nearest double, which is ±inf past the double range.
    case Kind::Big: {
      const auto x = run::document::parse_double(node.text);
      if (x) return *x;
      return node.text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
    }
    case Kind::Float: return node.number;
    default: return std::nullopt;
  }
}

// ---- the kinds ----

template <typename T>
Result<lib::ComponentPtr> shared(Result<T> made) {
  // Propagates the builder's error unchanged; a success is moved into a shared const component so
  // the netlist can hold it as a ComponentPtr.
  if (!made) return std::unexpected(std::move(made.error()));
  return std::make_shared<const T>(std::move(*made));
}

// A number member that must be there: "needs {key}" when absent.
Result<double> required(Settings& settings, std::string_view key) {
  // Goes through Settings::number, so the member is removed from the settings once read, and a
  // value of the wrong type reports that it must be a number.
  QUARNELITE_ASSIGN_OR_RETURN(const auto x, settings.number(key));
  if (!x) return std::unexpected(settings.error(fmt::format("needs {}", key)));
  return *x;
}

// The supermodes of a guide with coupling κ per um: δ = κλ/π split evenly
// above (even) and below (odd) the guide's indices.
components::coupler::Supermodes supermodes(const components::waveguide::Dispersion& guide, double kappa) {
  // Example: κ = 0.01 per um at λ = 1.55 um gives δ ≈ 0.00493, so the even mode sits 0.00247 above
  // and the odd mode 0.00247 below the guide's effective and group indices.
  const double delta = kappa * guide.wavelength.value() / numeric::pi;
  // Both supermodes start as copies of the guide, so every field other than the two indices is
  // carried over unchanged.
  components::coupler::Supermodes modes{guide, guide};
  modes.even.effective_index = guide.effective_index + delta / 2;
  modes.even.group_index = guide.group_index + delta / 2;
  modes.odd.effective_index = guide.effective_index - delta / 2;
  modes.odd.group_index = guide.group_index - delta / 2;
  return modes;
}

// Rows of [re, im] pairs, with the messages of a reader of that shape.
std::expected<std::vector<std::vector<lib::SMatrix::Value>>, std::string> read_rows(const Node& s) {
  // Errors are plain strings here; fixed() prefixes them with the instance and a note on the
  // expected shape.
  const auto not_sequence = [](const Node& n) { return run::document::invalid_type(n, "a sequence"); };
  if (s.kind != Kind::Array) return std::unexpected(not_sequence(s));
  std::vector<std::vector<lib::SMatrix::Value>> rows;
  rows.reserve(s.items.size());
  for (const Node& row : s.items) {
    if (row.kind != Kind::Array) return std::unexpected(not_sequence(row));
    std::vector<lib::SMatrix::Value> values;
    values.reserve(row.items.size());
    for (const Node& pair : row.items) {
      if (pair.kind != Kind::Array) return std::unexpected(not_sequence(pair));
      double parts[2];
      for (std::size_t k = 0; k < 2; ++k) {
        if (k >= pair.items.size())
          return std::unexpected(fmt::format("invalid length {}, expected an array of length 2", k));
        const auto x = number_of(pair.items[k]);
        if (!x) return std::unexpected(run::document::invalid_type(pair.items[k], "f64"));
        parts[k] = *x;
      }
      // A pair longer than two is refused only after its first two numbers are read, so a bad
      // first number is reported first.
      if (pair.items.size() > 2)
        return std::unexpected(
            fmt::format("invalid length {}, expected fewer elements in array", pair.items.size()));
      values.emplace_back(parts[0], parts[1]);
    }
    rows.push_back(std::move(values));
  }
  return rows;
}

}  // namespace

// A JSON parse error passes through as it is; otherwise the root picks the layout: an object by
// field name, an array by position, anything else refused.
std::expected<Data, ReadError> read_data(std::string_view text) {
  auto root = run::document::read_json(text);
  if (!root) return std::unexpected(root.error());
  if (root->kind == Kind::Object) return read_object(*root);
  if (root->kind == Kind::Array) return read_array(*root);
  return refuse(run::document::invalid_type(*root, "struct Data"), root->mark);
}

std::string_view kinds() { return kinds_list; }

// Every build error becomes an invalid netlist error naming the instance and its kind, followed by
// the reason, such as needs n_eff.
error::Error Settings::error(std::string_view reason) const {
  return error::Error::invalid("netlist", fmt::format("instance {} ({}): {}", format::quoted(format::excerpt(name_)),
                                                      format::excerpt(kind_), reason));
}

// Removing the member is what marks it consumed: after build, members_ holds only what the kind
// did not read, and a second take of the same key gives nullopt.
std::optional<Node> Settings::take(std::string_view key) {
  const auto found = members_.find(key);
  if (found == members_.end()) return std::nullopt;
  Node node = std::move(found->second);
  members_.erase(found);
  return node;
}

// Absence is not an error here; callers such as the touchstone kind decide whether the member is
// required.
Result<std::optional<std::string>> Settings::text(std::string_view key) {
  auto node = take(key);
  if (!node) return std::nullopt;
  if (node->kind != Kind::String)
    return std::unexpected(error(fmt::format("{} must be a string, not {}", key, format::excerpt(compact(*node)))));
  return std::move(node->text);
}

// As with text, absence gives nullopt; a present member of the wrong kind is still consumed, then
// refused with its compact value in the message.
Result<std::optional<double>> Settings::number(std::string_view key) {
  const auto node = take(key);
  if (!node) return std::nullopt;
  const auto x = number_of(*node);
  if (!x) return std::unexpected(error(fmt::format("{} must be a number, not {}", key,
                                                   format::excerpt(compact(*node)))));
  return x;
}

Result<components::waveguide::Dispersion> Settings::guide(bool with_loss) {
  // Optional numbers default to 0.0 when absent, while a present value of the wrong type is still
  // an error.
  const auto optional = [this](std::string_view key) -> Result<double> {
    QUARNELITE_ASSIGN_OR_RETURN(const auto x, number(key));
    return x.value_or(0.0);
  };
  // Members are read in a fixed order and the first failure returns, so a missing wavelength_um is
  // reported before a missing n_eff.
  QUARNELITE_ASSIGN_OR_RETURN(const double lambda, required(*this, "wavelength_um"));
  // The value must pass units::Wavelength::um, so a wavelength that is not positive and finite
  // fails here, before n_eff is read.
  QUARNELITE_ASSIGN_OR_RETURN(const auto wavelength, units::Wavelength::um(lambda));
  QUARNELITE_ASSIGN_OR_RETURN(const double n_eff, required(*this, "n_eff"));
  QUARNELITE_ASSIGN_OR_RETURN(const double n_g, required(*this, "n_g"));
  QUARNELITE_ASSIGN_OR_RETURN(const double dispersion, optional("dispersion_ps_per_nm_km"));
  // Without loss, loss_db_per_cm is not taken and so stays among the members that circuit_spectrum
  // turns into parameters.
  double loss = 0.0;
  if (with_loss) {
    QUARNELITE_ASSIGN_OR_RETURN(loss, optional("loss_db_per_cm"));
  }
  return components::waveguide::Dispersion{wavelength, n_eff, n_g, dispersion, loss, std::nullopt};
}

Result<lib::ComponentPtr> Settings::build() {
  using namespace components;
  // Rings: the guide with loss, then an optional round-trip loss.
  const auto ring = [this]<typename R>(std::type_identity<R>) -> Result<lib::ComponentPtr> {
    const auto g = guide(true);
    if (!g) return std::unexpected(g.error());
    const auto loss = number("round_trip_loss_db");
    if (!loss) return std::unexpected(loss.error());
    auto made = R::make(*g);
    // The round-trip loss is applied only when the ring was made and the member was present;
    // otherwise made passes through unchanged, error included.
    if (made && *loss) made = made->with_round_trip_loss(**loss);
    return shared(std::move(made));
  };
  if (kind_ == "waveguide") {
    const auto g = guide(false);
    if (!g) return std::unexpected(g.error());
    return std::make_shared<const waveguide::Waveguide>(*g);
  }
  if (kind_ == "bend") {
    const auto radius = required(*this, "radius_um");
    if (!radius) return std::unexpected(radius.error());
    const auto g = guide(true);
    if (!g) return std::unexpected(g.error());
    return shared(waveguide::Bend::make(*radius, *g));
  }
  // Kinds with no members of their own are built at once; any members they carry are left for
  // circuit_spectrum as parameters.
  if (kind_ == "phase-shifter") return std::make_shared<const waveguide::PhaseShifter>();
  if (kind_ == "coupler") {
    const auto loss = number("excess_loss_db");
    if (!loss) return std::unexpected(loss.error());
    // A present excess loss goes through with_excess_loss, whose Result may fail; when it is
    // absent, a default coupler is built directly.
    if (*loss) return shared(coupler::Coupler().with_excess_loss(**loss));
    return std::make_shared<const coupler::Coupler>();
  }
  if (kind_ == "directional-coupler") {
    const auto kappa = required(*this, "coupling_per_um");
    if (!kappa) return std::unexpected(kappa.error());
    const auto g = guide(true);
    if (!g) return std::unexpected(g.error());
    return shared(coupler::DirectionalCoupler::make(supermodes(*g, *kappa)));
  }
  if (kind_ == "y-branch") return std::make_shared<const splitter::YBranch>();
  if (kind_ == "ring-all-pass") return ring(std::type_identity<ring::AllPassRing>{});
  if (kind_ == "ring-add-drop") return ring(std::type_identity<ring::AddDropRing>{});
  if (kind_ == "terminator") {
    // A one-port fixed component named o1 whose 1×1 S-matrix is zero, so nothing is reflected.
    const std::string names[] = {"o1"};
    return shared(lib::Fixed::make("terminator", names, lib::SMatrix::zeros(1)));
  }
  if (kind_ == "touchstone") {
    const auto file = text("file");
    if (!file) return std::unexpected(file.error());
    // Both file and convention must be strings; the order of the checks reports a missing file
    // before a missing convention.
    if (!*file) return std::unexpected(error("needs its file"));
    const auto convention = text("convention");
    if (!convention) return std::unexpected(convention.error());
    if (!*convention) return std::unexpected(error("needs its file's convention, \"physics\" or \"engineering\""));
    return shared(measured(**file, **convention));
  }
  if (kind_ == "fixed") return shared(fixed(*this));
  return std::unexpected(error(fmt::format("no kind {}; the kinds are {}", format::quoted(format::excerpt(kind_)),
                                           kinds_list)));
}

Result<lib::Fixed> fixed(Settings& settings) {
  // Taking ports and s removes them, so neither becomes a parameter; ports must be an array of
  // strings.
  const auto ports = settings.take("ports");
  if (!ports) return std::unexpected(settings.error("needs its ports"));
  const auto bad_ports = [&settings](const Node& n, std::string_view expected) {
    return std::unexpected(
        settings.error("ports must be a list of names: " + run::document::invalid_type(n, expected)));
  };
  if (ports->kind != Kind::Array) return bad_ports(*ports, "a sequence");
  std::vector<std::string> names;
  names.reserve(ports->items.size());
  for (const Node& item : ports->items) {
    if (item.kind != Kind::String) return bad_ports(item, "a string");
    names.push_back(item.text);
  }
  const auto s = settings.take("s");
  if (!s) return std::unexpected(settings.error("needs its S-matrix, s"));
  auto rows = read_rows(*s);
  if (!rows) return std::unexpected(settings.error("s must be rows of [re, im] pairs: " + rows.error()));
  // Shape errors of the matrix come from SMatrix::from_rows, without the instance prefix.
  QUARNELITE_ASSIGN_OR_RETURN(auto matrix, lib::SMatrix::from_rows(std::move(*rows)));
  return lib::Fixed::make("fixed", names, std::move(matrix));
}

Result<compact::model::Measured> measured(std::string_view file, std::string_view convention) {
  // Reads the file with wavelengths alongside frequencies, then passes true to spectrum only for
  // the engineering convention.
  QUARNELITE_ASSIGN_OR_RETURN(
      const auto data,
      compact::touchstone::Touchstone::read(file, compact::touchstone::Frequencies::WithWavelengths));
  QUARNELITE_ASSIGN_OR_RETURN(const auto chosen, parse_convention(convention));
  QUARNELITE_ASSIGN_OR_RETURN(const auto spectrum, data.spectrum(chosen == Convention::Engineering));
  // Frequencies in Hz give wavelengths a few ulps off their decimal values
  // (1.5500000000000003); the nearest 1e-9 um restores them.
  std::vector<units::Wavelength> rounded;
  rounded.reserve(spectrum.wavelengths.size());
  for (const units::Wavelength w : spectrum.wavelengths) {
    // Example: 1.5500000000000003 um times 1e9 rounds to 1550000000, and dividing by 1e9 gives
    // 1.55.
    QUARNELITE_ASSIGN_OR_RETURN(const auto r, units::Wavelength::um(std::round(w.value() * 1e9) / 1e9));
    rounded.push_back(r);
  }
  // The spectrum is rebuilt from the rounded wavelengths with the same ports and matrices, and the
  // file path is kept with the model.
  QUARNELITE_ASSIGN_OR_RETURN(const auto resampled,
                              lib::Spectrum::make(spectrum.ports, std::move(rounded), spectrum.matrices));
  return compact::model::Measured::make(resampled, std::string(file));
}

}  // namespace quarnelite::facade::circuit

namespace quarnelite::facade::circuit {

Result<Spectrum> circuit_spectrum(std::string_view netlist, std::span<const double> wavelength_um) {
  auto data = read_data(netlist);
  // Document errors become a parse error carrying the located message; later errors keep their own
  // kinds.
  if (!data) return error::parse("netlist", data.error().located());
  lib::netlist::Netlist net;
  struct Setting {
    std::string_view instance;
    std::string_view parameter;
    double value;
  };
  // Built and added in document order; the settings (views into the kept
  // Settings) are applied once every instance is in.
  std::vector<Settings> built;
  // Reserving one slot per instance up front means emplace_back never reallocates, so the
  // string_views stored in values keep pointing into live Settings.
  built.reserve(data->instances.size());
  std::vector<Setting> values;
  for (auto& [name, members] : data->instances) {
    const auto kind = members.find("kind");
    // kind must be a string member; it is erased before building, so it never becomes a parameter.
    if (kind == members.end() || kind->second.kind != Kind::String)
      return error::invalid("netlist",
                            fmt::format("instance {} needs its kind, one of {}",
                                        format::quoted(format::excerpt(name)), kinds_list));
    std::string kind_text = std::move(kind->second.text);
    members.erase(kind);
    Settings& settings = built.emplace_back(name, std::move(kind_text), std::move(members));
    // build consumes the members its kind reads; a build error ends the call before this instance
    // is added.
    QUARNELITE_ASSIGN_OR_RETURN(auto component, settings.build());
    // Every member build left unread must be a number; for example an unread member x: 2 on
    // instance r1 becomes the setting (r1, x, 2.0).
    for (const auto& [member, value] : settings.members()) {
      const auto x = number_of(value);
      if (!x)
        return std::unexpected(
            settings.error(fmt::format("the value of {} must be a number, not {}", format::excerpt(member),
                                       format::excerpt(compact(value)))));
      values.push_back(Setting{settings.name(), member, *x});
    }
    if (auto added = net.add(name, std::move(component)); !added) return std::unexpected(error::Error(added.error()));
  }
  // Settings are applied only once every instance is in, then connections and then exposed ports,
  // each step stopping at its first error.
  for (const Setting& v : values)
    if (auto ok = net.set(v.instance, v.parameter, v.value); !ok) return std::unexpected(error::Error(ok.error()));
  for (const auto& [a, b] : data->connections)
    if (auto ok = net.connect(a, b); !ok) return std::unexpected(error::Error(ok.error()));
  for (const auto& [name, port] : data->ports)
    if (auto ok = net.expose(name, port); !ok) return std::unexpected(error::Error(ok.error()));
  // Wavelengths are checked only after the netlist, so netlist errors take precedence over
  // wavelength errors.
  const auto checked = wavelengths(wavelength_um);
  if (!checked) return std::unexpected(checked.error());
  const auto compiled = lib::solve::Circuit::compile(std::move(net));
  if (!compiled) return std::unexpected(compiled.error());
  // Every matrix straight into the flat record: nothing kept per wavelength.
  Spectrum out;
  for (const lib::Port& p : compiled->ports()) out.ports.push_back(p.name);
  out.wavelength_um.reserve(checked->size());
  for (const units::Wavelength w : *checked) out.wavelength_um.push_back(w.value());
  // One entry per port pair per wavelength: 3 wavelengths with 4 exposed ports make 48 entries.
  out.s.resize(checked->size() * out.ports.size() * out.ports.size());
  if (auto ok = lib::Spectrum::of_flat(*compiled, *checked, compiled->values(), out.s); !ok)
    return std::unexpected(ok.error());
  return out;
}

}  // namespace quarnelite::facade::circuit
