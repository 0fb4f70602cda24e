/*
 * Tests how job events become single JSON lines. The number helpers `format::event_number` and
 * `append_event_number` are checked first, then string escaping. Then one golden line is checked
 * for each alternative of `Event`'s variant. Non-finite numbers must come out as `null`, and
 * integral values keep a trailing `.0`. Very small or very large magnitudes switch to a compact
 * exponent. The golden test compares `json()` against exact text and records which variant indices
 * it has covered, so a kind with no golden line fails the test.
 */
#include "job/event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "format/number.hpp"

namespace quarnelite::job {
namespace {

// Infinite values must serialize as `null`, both here and in the event fields below.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// A 2 x 1 raster whose second sample is NaN, so every embedded raster also checks that NaN floats
// come out as `null`.
raster::Raster small_raster() { return raster::Raster{2, 1, 0, 1, -0.5, 0.5, {2.25f, std::numeric_limits<float>::quiet_NaN()}}; }
// The fields appear in constructor order (nx, ny, x0, x1, y0, y1, values), and the integral bounds
// 0 and 1 print as `0.0` and `1.0`.
const char* small_raster_json = R"({"nx":2,"ny":1,"x0":0.0,"x1":1.0,"y0":-0.5,"y1":0.5,"values":[2.25,null]})";

TEST(EventNumbers, DoubleAndFloatForms) {
  // The pairs pin down the double thresholds: 1e-5 stays plain but 1e-6 becomes `1e-6`, and 1e15
  // stays plain with `.0` but 1e16 becomes `1e+16`. Exponents carry no padding zeros, and the
  // largest and the smallest subnormal doubles keep all their shortest digits.
  const std::pair<double, const char*> doubles[] = {
      {0.0, "0.0"},        {-0.0, "-0.0"},        {3.0, "3.0"},       {0.1, "0.1"},
      {12.5, "12.5"},      {1e-5, "0.00001"},     {1e-6, "1e-6"},     {1e16, "1e+16"},
      {1.5e16, "1.5e+16"}, {1e15, "1000000000000000.0"}, {-2.5e-7, "-2.5e-7"}, {inf, "null"},
      {-inf, "null"},      {nan, "null"},         {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const auto& [x, text] : doubles) EXPECT_EQ(format::event_number(x), text) << x;
  // Floats print their own shortest form, so `1.1f` gives `1.1` rather than its double expansion.
  // The thresholds differ from the double ones: 1e-6f stays plain while 1e-7f goes exponential,
  // and 1e12f stays plain while 1e13f does not.
  const std::pair<float, const char*> floats[] = {
      {1.1f, "1.1"}, {1e-6f, "0.000001"}, {1e-7f, "1e-7"}, {1e12f, "1000000000000.0"}, {1e13f, "1e+13"},
      {12.0f, "12.0"}, {std::numeric_limits<float>::infinity(), "null"}};
  for (const auto& [x, text] : floats) {
    // `out` starts empty, so after the append it holds exactly the number's text.
    std::string out;
    format::append_event_number(out, x);
    EXPECT_EQ(out, text) << x;
  }
}

TEST(EventStrings, Escapes) {
  std::string out;
  // The input has a quote, a backslash, the five control characters with short escapes, two other
  // control bytes, a space and a non-ASCII character.
  append_json_string(out, "a\"b\\c\n\t\r\b\f\x01\x1f µ");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\r\\b\\f\\u0001\\u001f µ\"");
}

// One golden line per kind, in declaration order.
TEST(Event, GoldenLines) {
  const SceneMedium si{"Si", 12.0};
  const SceneMedium oxide{"SiO2", 2.085};
  // An open outline of three points, which serializes as a list of `[x, y]` pairs.
  const SceneShape square{"core", {{0, 0}, {1, 0}, {1, 1}}};
  // Each case pairs an event with its exact line. Keys follow the field order and complex numbers
  // print as `[re, im]`. Empty optionals, infinities and NaNs all become `null`, and rasters are
  // embedded verbatim.
  const std::pair<Event, std::string> cases[] = {
      {event::Started{"wg", "structure"}, R"({"type":"started","job":"wg","kind":"structure"})"},
      {event::Scene{{-1, 1}, {-2, 2}, {0, 0.22}, 1.55, si, oxide, {SceneLayer{"core", {0, 0.22}, si, oxide}}, {square}},
       R"({"type":"scene","x_um":[-1.0,1.0],"y_um":[-2.0,2.0],"z_um":[0.0,0.22],"wavelength_um":1.55,)"
       R"("substrate":{"material":"Si","eps":12.0},"cladding":{"material":"SiO2","eps":2.085},)"
       R"("layers":[{"name":"core","z_um":[0.0,0.22],"material":{"material":"Si","eps":12.0},"background":{"material":"SiO2","eps":2.085}}],)"
       R"("shapes":[{"layer":"core","outline":[[0.0,0.0],[1.0,0.0],[1.0,1.0]]}]})"},
      {event::Permittivity{"top view of layer core", {"x", "y"}, 1.55, small_raster()},
       std::string(R"({"type":"permittivity","view":"top view of layer core","axes":["x","y"],"wavelength_um":1.55,"raster":)") +
           small_raster_json + "}"},
      {event::Mode{"mode 1 of 2", 1.55, {2.4, -1e-7}, 0.98, small_raster(), 0.5},
       std::string(R"({"type":"mode","label":"mode 1 of 2","wavelength_um":1.55,"effective_index":[2.4,-1e-7],"te_fraction":0.98,"intensity":)") +
           small_raster_json + R"(,"cut_y_um":0.5})"},
      {event::SweepPoint{"w", 0.5, 1.55, {{2.0, 0.0}}, {1.0}},
       R"({"type":"sweep_point","parameter":"w","value":0.5,"wavelength_um":1.55,"effective_indices":[[2.0,0.0]],"te_fractions":[1.0]})"},
      {event::Field{"|E|^2", 1.55, inf, small_raster()},
       std::string(R"({"type":"field","label":"|E|^2","wavelength_um":1.55,"z_um":null,"intensity":)") + small_raster_json + "}"},
      {event::SParameters{1.55, {"left 1", "right 1"}, {2.5, 2.5}, {{{0.1, 0.2}, {0.9, 0}}, {{0.9, 0}, {0.1, -0.2}}}},
       R"({"type":"s_parameters","wavelength_um":1.55,"ports":["left 1","right 1"],"effective_indices":[2.5,2.5],)"
       R"("s":[[[0.1,0.2],[0.9,0.0]],[[0.9,0.0],[0.1,-0.2]]]})"},
      {event::Finished{std::nullopt, 3.0}, R"({"type":"finished","stopped":null,"seconds":3.0})"},
      {event::ModeField{"mode 1 of 2", 1.55, "Ex", small_raster()},
       std::string(R"({"type":"mode_field","label":"mode 1 of 2","wavelength_um":1.55,"component":"Ex","values":)") +
           small_raster_json + "}"},
      {event::SweepShapes{3, 0.25, {}}, R"({"type":"sweep_shapes","point":3,"value":0.25,"shapes":[]})"},
      {event::SweepPermittivity{0, 1.0, "v", {"x", "z"}, 1.31, small_raster()},
       std::string(R"({"type":"sweep_permittivity","point":0,"value":1.0,"view":"v","axes":["x","z"],"wavelength_um":1.31,"raster":)") +
           small_raster_json + "}"},
      {event::SweepMode{1, 2.0, "mode 1 of 1", 1.55, {1.5, 0}, 0.5, small_raster(), "Ey", small_raster(), -0.5},
       std::string(R"({"type":"sweep_mode","point":1,"value":2.0,"label":"mode 1 of 1","wavelength_um":1.55,"effective_index":[1.5,0.0],"te_fraction":0.5,"intensity":)") +
           small_raster_json + R"(,"component":"Ey","field":)" + small_raster_json + R"(,"cut_y_um":-0.5})"},
      {event::Sweep{"wavelength", 1.5, 1.6, 11}, R"({"type":"sweep","parameter":"wavelength","from":1.5,"to":1.6,"points":11})"},
      {event::SweepField{2, 1e16, "|H|^2", 1.55, 0.11, small_raster()},
       std::string(R"({"type":"sweep_field","point":2,"value":1e+16,"label":"|H|^2","wavelength_um":1.55,"z_um":0.11,"intensity":)") +
           small_raster_json + "}"},
      {event::Cut{"y", 0}, R"({"type":"cut","normal":"y","at_um":0.0})"},
      {event::Solver{"fdfd", {200, 100}, 0.02, 20000, {{"direct solver", "quarnelite 0.5.3"}}},
       R"({"type":"solver","module":"fdfd","cells":[200,100],"step_um":0.02,"unknowns":20000,"details":[["direct solver","quarnelite 0.5.3"]]})"},
      {event::SolveError{std::nullopt, 1.55, "residual", 1e-14},
       R"({"type":"solve_error","point":null,"value":1.55,"measure":"residual","error":1e-14})"},
      {event::SolveError{4, 1.55, "residual", nan},
       R"({"type":"solve_error","point":4,"value":1.55,"measure":"residual","error":null})"},
      {event::FdtdFrame{100, 12.5, "Ez", 0.11, 2, 2, {0, 1}, {0, 1}, 0.75, "AP8AAQ=="},
       R"({"type":"fdtd_frame","step":100,"time_um":12.5,"field":"Ez","z_um":0.11,"nx":2,"ny":2,"x_um":[0.0,1.0],"y_um":[0.0,1.0],"peak":0.75,"data":"AP8AAQ=="})"},
      {event::FdtdProgress{10, 1.0, 100.0, 0.5, std::nullopt, 0.125, 0.0, 1e9},
       R"({"type":"fdtd_progress","step":10,"time_um":1.0,"until_um":100.0,"decay":0.5,"fraction":null,"steps_seconds":0.125,"frames_seconds":0.0,"cell_updates_per_second":1000000000.0})"},
      {event::FdtdSpectrum{"out", "flux", "power", {1.5, 1.6}, {{"total", {0.5, inf}}}, 20.0, true},
       R"({"type":"fdtd_spectrum","monitor":"out","kind":"flux","quantity":"power","wavelengths_um":[1.5,1.6],"series":[{"label":"total","values":[0.5,null]}],"time_um":20.0,"last":true})"},
      {event::FdtdResonances{"probe", {0, 0.5, 0.11}, "Ez", {{1.55, 0.6451612903225806, 1e4, 1e-5, 0.5, 1e-9}}},
       R"({"type":"fdtd_resonances","monitor":"probe","position_um":[0.0,0.5,0.11],"component":"Ez","resonances":[{"wavelength_um":1.55,"frequency":0.6451612903225806,"q":10000.0,"decay":0.00001,"amplitude":0.5,"error":1e-9}]})"},
  };
  // Bit i is set once an event whose variant holds alternative i has been checked.
  std::size_t kinds = 0;
  for (const auto& [event, line] : cases) {
    // `tag()` names the kind in any failure message.
    EXPECT_EQ(event.json(), line) << event.tag();
    // The log keeps one event per line, so a newline inside `json()` would split an event in two.
    EXPECT_EQ(event.json().find('\n'), std::string::npos);
    kinds |= std::size_t{1} << event.value.index();
  }
  // `(1 << 21) - 1` sets bits 0 to 20. An alternative at index 21 or above, or a kind missing from
  // the table, makes `kinds` differ from it.
  EXPECT_EQ(kinds, (std::size_t{1} << 21) - 1);  // every kind has a golden line
  // A stop reason given as a string is written as a JSON string, where `nullopt` above gives
  // `null`.
  EXPECT_EQ(Event(event::Finished{std::string("timeout"), 0.5}).json(),
            R"({"type":"finished","stopped":"timeout","seconds":0.5})");
}

}  // namespace
}  // namespace quarnelite::job
