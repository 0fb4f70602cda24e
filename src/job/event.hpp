#pragma once
// The one output record of every job: a tagged union of 21 kinds, each
// written as one compact JSON object whose first member is "type" (the tag)
// followed by the kind's fields in a fixed order. Numbers use the event forms
// of format/number.hpp (null when not finite); texts are escaped so that a
// line never holds a raw line feed.
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "raster/raster.hpp"

namespace quarnelite::job {

using Pair = std::array<double, 2>;
using CountPair = std::array<std::uint64_t, 2>;
using TextPair = std::array<std::string, 2>;

struct SceneMedium {
  std::string material;  // display name
  double eps = 0;        // real part of the relative permittivity
};
struct SceneLayer {
  std::string name;
  Pair z_um{};  // bottom and top, from the bottom of the first layer
  SceneMedium material;
  SceneMedium background;
};
struct SceneShape {
  std::string layer;
  std::vector<Pair> outline;  // [x, y] points, um
};

namespace fdtd {
struct SpectrumSeries {
  std::string label;
  std::vector<double> values;
};
struct FoundResonance {
  double wavelength_um = 0, frequency = 0, q = 0, decay = 0, amplitude = 0, error = 0;
};
}  // namespace fdtd

namespace event {
struct Started {
  std::string job, kind;
};
struct Scene {
  Pair x_um{}, y_um{}, z_um{};
  double wavelength_um = 0;
  SceneMedium substrate, cladding;
  std::vector<SceneLayer> layers;
  std::vector<SceneShape> shapes;
};
struct Permittivity {
  std::string view;
  TextPair axes;
  double wavelength_um = 0;
  raster::Raster raster;
};
struct Mode {
  std::string label;
  double wavelength_um = 0;
  std::complex<double> effective_index;
  double te_fraction = 0;
  raster::Raster intensity;
  double cut_y_um = 0;
};
struct SweepPoint {
  std::string parameter;
  double value = 0, wavelength_um = 0;
  std::vector<std::complex<double>> effective_indices;
  std::vector<double> te_fractions;
};
struct Field {
  std::string label;
  double wavelength_um = 0, z_um = 0;
  raster::Raster intensity;
};
struct SParameters {
  double wavelength_um = 0;
  std::vector<std::string> ports;
  std::vector<double> effective_indices;
  std::vector<std::vector<std::complex<double>>> s;  // by rows
};
struct Finished {
  std::optional<std::string> stopped;  // "requested", "timeout" or none
  double seconds = 0;
};
struct ModeField {
  std::string label;
  double wavelength_um = 0;
  std::string component;
  raster::Raster values;
};
struct SweepShapes {
  std::uint64_t point = 0;
  double value = 0;
  std::vector<SceneShape> shapes;
};
struct SweepPermittivity {
  std::uint64_t point = 0;
  double value = 0;
  std::string view;
  TextPair axes;
  double wavelength_um = 0;
  raster::Raster raster;
};
struct SweepMode {
  std::uint64_t point = 0;
  double value = 0;
  std::string label;
  double wavelength_um = 0;
  std::complex<double> effective_index;
  double te_fraction = 0;
  raster::Raster intensity;
  std::string component;
  raster::Raster field;
  double cut_y_um = 0;
};
struct Sweep {
  std::string parameter;
  double from = 0, to = 0;
  std::uint64_t points = 0;
};
struct SweepField {
  std::uint64_t point = 0;
  double value = 0;
  std::string label;
  double wavelength_um = 0, z_um = 0;
  raster::Raster intensity;
};
struct Cut {
  std::string normal;
  double at_um = 0;
};
struct Solver {
  std::string module;
  CountPair cells{};
  double step_um = 0;
  std::uint64_t unknowns = 0;
  std::vector<TextPair> details;
};
struct SolveError {
  std::optional<std::uint64_t> point;
  double value = 0;
  std::string measure;
  double error = 0;
};
struct FdtdFrame {
  std::uint64_t step = 0;
  double time_um = 0;
  std::string field;
  double z_um = 0;
  std::uint64_t nx = 0, ny = 0;
  Pair x_um{}, y_um{};
  double peak = 0;
  std::string data;  // padded Base64 of signed 8-bit pixels
};
struct FdtdProgress {
  std::uint64_t step = 0;
  double time_um = 0, until_um = 0, decay = 0;
  std::optional<double> fraction;
  double steps_seconds = 0, frames_seconds = 0, cell_updates_per_second = 0;
};
struct FdtdSpectrum {
  std::string monitor, kind, quantity;
  std::vector<double> wavelengths_um;
  std::vector<fdtd::SpectrumSeries> series;
  double time_um = 0;
  bool last = false;
};
struct FdtdResonances {
  std::string monitor;
  std::vector<double> position_um;
  std::string component;
  std::vector<fdtd::FoundResonance> resonances;
};
}  // namespace event

// The variants in declaration order; the index is the kind's number.
using EventVariant =
    std::variant<event::Started, event::Scene, event::Permittivity, event::Mode, event::SweepPoint, event::Field,
                 event::SParameters, event::Finished, event::ModeField, event::SweepShapes,
                 event::SweepPermittivity, event::SweepMode, event::Sweep, event::SweepField, event::Cut,
                 event::Solver, event::SolveError, event::FdtdFrame, event::FdtdProgress, event::FdtdSpectrum,
                 event::FdtdResonances>;

struct Event {
  EventVariant value;

  template <typename V>
    requires std::is_constructible_v<EventVariant, V&&>
  Event(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit by design

  // "started", "scene", ..., "fdtd_resonances".
  std::string_view tag() const;
  // The compact JSON object, no trailing line feed. Cannot fail: every field
  // has a JSON form.
  std::string json() const;
  void append_json(std::string& out) const;
  // append_json polling `stop` before each row of every raster: false once
  // it answers true, `out` then ending in a cut text for the caller to drop.
  bool append_json(std::string& out, const std::function<bool()>& stop) const;
};

// The writers of the nested records, used inside events (and by tests).
void append_json(std::string& out, const SceneMedium& medium);
void append_json(std::string& out, const SceneLayer& layer);
void append_json(std::string& out, const SceneShape& shape);
// A JSON string with the event escapes.
void append_json_string(std::string& out, std::string_view text);
// The same escapes without the quotes, for a string written in pieces (the
// escapes go byte by byte, so pieces may split a UTF-8 sequence).
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace quarnelite::job
