// job::check of "fdtd" jobs: every refusal of the task reading and of the
// planner, each job written in TOML and then in JSON and YAML, with the same
// error from all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "documents.hpp"
#include "job/dispatch/dispatch.hpp"
#include "run/job.hpp"

namespace quarnelite::job::fdtd {
namespace {

using Key = std::pair<std::string, std::string>;

// A 2-D TE job of 80 x 80 cells of 50 nm on the SOI layer with one dipole.
const std::vector<Key> core = {
    {"kind", "\"fdtd\""}, {"stack", "\"soi_220\""}, {"wavelength_um", "1.55"}, {"layer", "\"Si\""},
    {"x_um", "[0, 4]"},   {"y_um", "[-2, 2]"},      {"step_nm", "50"},
};
// The default tables for toml(): one 2-D dipole at [1, 0], inside the window of x 0 to 4 um and y
// -2 to 2 um, driving Hz, which is one of a TE job's components. Passing "" in its place gives a
// job with no source.
const std::string dipole = "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0]\ncomponent = \"Hz\"\n";

// The core keys with `changes` applied (a value "-" removes the key, a new
// key is appended), then `tables` (TOML tables and arrays of tables).
std::string toml(const std::vector<Key>& changes, const std::string& tables = dipole) {
  // Each call starts from a fresh copy of the base keys. Changes apply in order, so a later change
  // sees the keys that earlier ones left.
  std::vector<Key> keys = core;
  for (const auto& [key, value] : changes) {
    // The match is on the key alone, through the projection to `first`. The key must match
    // exactly, so "Step_nm" is a new key, not a change to "step_nm".
    auto at = std::ranges::find(keys, key, &Key::first);
    if (value == "-") {
      // Removing a key that isn't there does nothing. For example, {"stack", "-"}, {"step_nm",
      // "-"} removes two core keys and leaves five.
      if (at != keys.end()) keys.erase(at);
    } else if (at != keys.end()) {
      // A replaced value keeps the key's place, so the task's key order stays that of `core`.
      at->second = value;
    } else {
      // A key that isn't in `core` goes after `step_nm` and before the tables. If a change adds
      // the same new key twice, the second one overwrites the first.
      keys.emplace_back(key, value);
    }
  }
  // The tables can only come after every plain key. In TOML, a key written after a table header
  // belongs to that table, so a key placed after `[[task.source]]` would land in the source
  // instead of the task.
  std::string text = "name = \"t\"\n[task]\n";
  // Values are pasted in as raw TOML text. That is why string values carry their own quotes, as in
  // "\"fdtd\"", and arrays their brackets.
  for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
  return text + tables;
}

// Gives "ok", the check's error message, or "unreadable: " followed by the parse error. The prefix
// keeps a document that fails to parse from passing as an expected check error.
std::string checked(const std::string& text, run::Format format) {
  auto job = run::Job::parse_as(text, format);
  if (!job) return "unreadable: " + job.error().message();
  // The parse only needs the document to be well formed. The task's keys, types and values are
  // refused here, in check, which is where every expected "can't read task: " text in the cases
  // below comes from.
  const Status status = check(*job);
  return status ? "ok" : status.error().message();
}

// The error of the TOML job, after checking that its JSON (when it has
// one) and YAML forms give the same.
std::string all_formats(const std::string& toml_text) {
  // The TOML result is what the case is compared against. The JSON and YAML forms only have to
  // agree with it, so one mismatch is reported by the EXPECTs here and never changes what is
  // returned.
  const std::string expected = checked(toml_text, run::Format::Toml);
  // Parsed a second time because checked() keeps only the message and drops the name and task
  // tree, which the conversions need.
  auto job = run::Job::parse_as(toml_text, run::Format::Toml);
  // Every case text has to be a readable TOML job. A failure here is a fault in the case's text,
  // not a refusal under test.
  EXPECT_TRUE(job) << toml_text;
  if (!job) return expected;
  // No JSON form exists when the tree holds NaN or infinity, as with y_um = [0, nan] or courant =
  // nan. Those cases are checked in TOML and YAML only.
  if (const auto json = testing::json_job(job->name, job->task)) {
    // The converted text is streamed into the failure message, so a mismatch shows the JSON the
    // reader actually got.
    EXPECT_EQ(checked(*json, run::Format::Json), expected) << *json;
  }
  // YAML writes NaN and infinity as .nan and .inf, so every case gets a YAML check.
  const std::string yaml = testing::yaml_job(job->name, job->task);
  EXPECT_EQ(checked(yaml, run::Format::Yaml), expected) << yaml;
  return expected;
}

// The prefix of errors raised while reading the task. The wavelength and material range errors
// below have no prefix and are expected without it.
const std::string task = "can't read task: ";
// The task keys in the order the reader lists them after an unknown field. The comparison is on
// the whole text, so this order has to match the reader's exactly.
const std::string all_keys =
    "`kind`, `stack`, `core_nm`, `bottom_oxide_um`, `wavelength_um`, `layer`, `dimensions`, `polarization`, `x_um`, "
    "`y_um`, `z_um`, `step_nm`, `courant`, `pml_cells`, `boundaries`, `spectrum`, `rect`, `circle`, `ring`, "
    "`source`, `monitor`, `stop`, `view`";
// The keys a source or monitor item accepts, listed in the reader's order for an unknown-field
// error inside an item.
const std::string item_keys =
    "`type`, `name`, `normal`, `at_um`, `direction`, `x_um`, `y_um`, `z_um`, `position_um`, `component`, "
    "`polarization`, `center_um`, `waist_um`, `focus_um`, `angle_deg`, `wavelengths_um`";

// One job and its whole expected message, or "ok" when check accepts the job.
struct Case {
  std::string job;
  std::string error;
};

void run_cases(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT, so one failing case doesn't stop the rest. Each failure prints the
  // TOML text of its case.
  for (const Case& c : cases) EXPECT_EQ(all_formats(c.job), c.error) << c.job;
}

// The base job with no changes has to pass in all three formats, because every refusal below
// differs from it in one or two keys only.
TEST(FdtdCheck, AcceptsTheBaseJobInEveryFormat) { EXPECT_EQ(all_formats(toml({})), "ok"); }

// Refusals from reading the task into its fields: missing and unknown keys, wrong types, wrong
// lengths and integer ranges. Where a case has two faults, only one message is expected, which
// pins down which fault is reported first. For example, without both `stack` and `step_nm`,
// `stack` is named; with `zoom` added and `stack` removed, `zoom` is named.
TEST(FdtdCheck, ReadingRefusals) {
  // Some values here read well and fail further on. A TOML datetime given as `layer` reaches the
  // layer lookup. A record written as a list holds every key, so the planner refuses the keys that
  // don't belong to it.
  run_cases({
      {toml({{"step_nm", "-"}}), task + "missing field `step_nm`\n"},
      {toml({{"stack", "-"}, {"step_nm", "-"}}), task + "missing field `stack`\n"},
      {toml({{"Step_nm", "20"}}), task + "unknown field `Step_nm`, expected one of " + all_keys + "\n"},
      {toml({{"zoom", "2"}, {"stack", "-"}}), task + "unknown field `zoom`, expected one of " + all_keys + "\n"},
      {toml({{"step_nm", "20"}, {"wavelength_um", "2"}}), "ok"},
      {toml({{"pml_cells", "20.0"}}), task + "invalid type: floating point `20.0`, expected usize\nin `pml_cells`\n"},
      {toml({{"pml_cells", "-1"}}), task + "invalid value: integer `-1`, expected usize\nin `pml_cells`\n"},
      {toml({{"dimensions", "3.0"}}), task + "invalid type: floating point `3.0`, expected u8\nin `dimensions`\n"},
      {toml({{"dimensions", "256"}}), task + "invalid value: integer `256`, expected u8\nin `dimensions`\n"},
      {toml({{"dimensions", "-1"}}), task + "invalid value: integer `-1`, expected u8\nin `dimensions`\n"},
      {toml({}, "[task.spectrum]\nfrom_um = 1.5\nto_um = 1.6\npoints = 11.0\n" + dipole),
       task + "invalid type: floating point `11.0`, expected usize\nin `spectrum.points`\n"},
      {toml({}, "[task.spectrum]\nfrom_um = 1.5\n" + dipole), task + "missing field `to_um`\nin `spectrum`\n"},
      {toml({}, "[task.spectrum]\nfrom_um = 1.5\nto_um = 1.6\npoints = 11\nstep = 1\n" + dipole),
       task + "unknown field `step`, expected one of `from_um`, `to_um`, `points`\nin `spectrum`\n"},
      {toml({{"spectrum", "[1.5, 1.6, 11]"}}), "ok"},
      {toml({{"spectrum", "[1.5, 1.6]"}}),
       task + "invalid length 2, expected struct SpectrumSpec with 3 elements\nin `spectrum`\n"},
      {toml({{"spectrum", "1.55"}}),
       task + "invalid type: floating point `1.55`, expected struct SpectrumSpec\nin `spectrum`\n"},
      {toml({{"courant", "\"0.9\""}, {"x_um", "[0]"}}), task + "invalid type: string \"0.9\", expected f64\nin `courant`\n"},
      {toml({{"x_um", "[0]"}}), task + "invalid length 1, expected an array of length 2\nin `x_um`\n"},
      {toml({{"x_um", "[0, 5, 10]"}}), task + "invalid length 3, expected fewer elements in array\nin `x_um`\n"},
      {toml({{"x_um", "10"}}), task + "invalid type: integer `10`, expected an array of length 2\nin `x_um`\n"},
      {toml({{"x_um", "[0, \"5\"]"}}), task + "invalid type: string \"5\", expected f64\nin `x_um`\n"},
      {toml({{"layer", "3"}}), task + "invalid type: integer `3`, expected a string\nin `layer`\n"},
      {toml({{"layer", "1979-05-27T07:32:00Z"}}), task + "the stack has no layer 1979-05-27T07:32:00Z"},
      {toml({{"wavelength_um", "1979-05-27"}}),
       task + "invalid type: string \"1979-05-27\", expected f64\nin `wavelength_um`\n"},
      {toml({}, "[task.source]\ntype = \"dipole\"\n"), task + "invalid type: map, expected a sequence\nin `source`\n"},
      {toml({{"rect", "[]"}}), "ok"},
      // Parameters and expression keys are resolved before the reading; a
      // sweep table stays and is not an fdtd key.
      {toml({}, "[task.parameters]\nw = \"0.5 um\"\n[[task.rect]]\nlayer = \"Si\"\ncenter = [\"2 um\", \"0 um\"]\n"
                "size = [\"4 um\", \"w\"]\n" + dipole),
       "ok"},
      {toml({}, "[task.parameters]\nw = \"0.5 um\"\n[task.sweep]\nparameter = \"w\"\nfrom = \"0.4 um\"\nto = "
                "\"0.6 um\"\npoints = 3\n" + dipole),
       task + "unknown field `sweep`, expected one of " + all_keys + "\n"},
      {toml({}, "[[task.rect]]\nlayer = 3\ncenter_um = [2, 0]\nsize_um = [4, 0.5]\n" + dipole),
       task + "invalid type: integer `3`, expected a string\nin `rect.layer`\n"},
      {toml({}, "[[task.source]]\nType = \"dipole\"\n"),
       task + "unknown field `Type`, expected one of " + item_keys + "\nin `source`\n"},
      {toml({}, "[[task.source]]\nnormal = \"x\"\n"), task + "missing field `type`\nin `source`\n"},
      {toml({}, dipole + "[[task.source]]\ntype = \"mode\"\nat_um = \"3\"\n"),
       task + "invalid type: string \"3\", expected f64\nin `source.at_um`\n"},
      {toml({}, "[task.boundaries]\nbloch = [0, 1]\n" + dipole),
       task + "invalid length 2, expected an array of length 3\nin `boundaries.bloch`\n"},
      {toml({{"view", "[\"Ey\"]"}}), task + "invalid length 1, expected struct ViewSpec with 3 elements\nin `view`\n"},
      {toml({{"view", "[\"Hz\", 0.11, 2.0]"}}), task + "the view's z_um is for a 3D job: a 2D job is seen in its plane"},
      // Records written as lists hold every key, so the planner refuses them.
      {toml({{"stop", "[\"time\", 0.1, 1, 1]"}}),
       task + "fraction and limit_um are for until = \"decay\"; a run for a time takes time_um"},
      {toml({{"source", "[[\"dipole\", \"n\", \"x\", 1, \"+\", [0, 1], [0, 1], [0, 1], [1, 0], \"Hz\", \"te\", [0], 1, 0, 0, "
             "[1.55]]]"}},
            ""),
       task + "source 1 (dipole): a dipole doesn't take name (it takes position_um, component)"},
      {toml({{"source", "[[\"dipole\", \"n\"]]"}}, ""),
       task + "invalid length 2, expected struct ItemSpec with 16 elements\nin `source`\n"},
      {toml({{"stop", "\"decay\""}}), task + "invalid type: string \"decay\", expected struct StopSpec\nin `stop`\n"},
      // Tables are read in key order at every level: `monitor` before `view`.
      {toml({}, "[task.view]\nz = 1\n" + dipole + "[[task.monitor]]\ntype = \"field\"\nwavelengths_um = [1.55, \"a\"]\n"),
       task + "invalid type: string \"a\", expected f64\nin `monitor.wavelengths_um`\n"},
      {toml({}, dipole + "[[task.source]]\ntype = \"beam\"\nx_um = [0, 1]\n"),
       task + "source 2 (beam): a beam doesn't take x_um (it takes normal, at_um, direction, center_um, waist_um, "
              "focus_um, angle_deg, polarization)"},
      {toml({}, "[[task.source]]\ntype = \"dipole\"\nname = \"d\"\n"),
       task + "source 1 (dipole): a dipole doesn't take name (it takes position_um, component)"},
  });
}

// Refusals from planning a job whose fields all read well: reversed or NaN ranges, signs, cell
// counts, unknown names, 2-D and 3-D conflicts, boundaries, the spectrum, the stop rule, the view,
// and duplicate monitor names. The base window gives 4 um / 50 nm = 80 cells along x. Widening x
// to [0, 1000] gives 1000 um / 50 nm = 20000 cells, above the 10000 in the message.
TEST(FdtdCheck, PlanRefusals) {
  // A dipole for cases that set dimensions = 3. It takes three coordinates and a 3-D component,
  // Ey. Its z of 2.11 lies outside a z window of [0.5, 1], and a case below expects that as the
  // view's z error.
  const std::string three_d_dipole = "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0, 2.11]\ncomponent = \"Ey\"\n";
  // NaN values print as "NaN" in the messages, and the expected texts carry the planner's own
  // rounding. Examples are "2.1100000000000003" and "14.2857", which are compared character for
  // character.
  run_cases({
      {toml({{"x_um", "[10, 0]"}}), task + "x_um must go from a smaller to a larger number, got [10, 0]"},
      {toml({{"y_um", "[0, nan]"}}), task + "y_um must go from a smaller to a larger number, got [0, NaN]"},
      {toml({{"step_nm", "-5"}}), task + "step_nm must be positive, got -5"},
      {toml({{"x_um", "[0, 1000]"}}),
       task + "x_um at a step of 50 nm is 20000 cells, more than 10000: take a larger step_nm or a smaller window"},
      {toml({{"dimensions", "4"}}), task + "dimensions must be 2 or 3, got 4"},
      {toml({{"polarization", "\"TE\""}}), task + "unknown polarization \"TE\": te or tm"},
      {toml({{"dimensions", "3"}, {"polarization", "\"te\""}}, three_d_dipole),
       task + "polarization is for a 2D job: a 3D job's sources and monitors each say theirs"},
      {toml({{"z_um", "[0, 1]"}}), task + "z_um is for a 3D job (dimensions = 3): a 2D job is the layer's plane"},
      {toml({{"stack", "\"soi\""}}), task + "stack \"soi\" needs core_nm and bottom_oxide_um"},
      {toml({{"stack", "\"glass\""}}), task + "unknown stack \"glass\": soi_220, soi or nitride"},
      {toml({{"layer", "\"si\""}}), task + "the stack has no layer si"},
      {toml({{"dimensions", "3"}, {"z_um", "[1, 0]"}}, three_d_dipole),
       task + "z_um must go from a smaller to a larger number, got [1, 0]"},
      {toml({{"courant", "0"}}), task + "courant must be in (0, 1], got 0"},
      {toml({{"courant", "nan"}}), task + "courant must be in (0, 1], got NaN"},
      {toml({{"courant", "1"}}), "ok"},
      {toml({{"pml_cells", "39"}}), task + "CPMLs of 39 cells at each end leave nothing of the 80 cells along x"},
      // 2 pml_cells + 4 wraps round to 2 in 64 bits.
      {toml({{"pml_cells", "9223372036854775807"}}),
       task + "CPMLs of 9223372036854775807 cells at each end leave nothing of the 80 cells along x"},
      {toml({}, "[task.boundaries]\nz = \"wall\"\n" + dipole),
       task + "boundaries.z is for a 3D job: a 2D job is periodic along z"},
      {toml({}, "[task.boundaries]\nx = \"open\"\n" + dipole),
       task + "unknown boundary \"open\" along x: cpml, wall or periodic"},
      {toml({}, "[task.boundaries]\nbloch = [0.5, 0, 0]\n" + dipole),
       task + "a Bloch wavenumber along x needs periodic sides there"},
      {toml({}, "[task.spectrum]\nfrom_um = 1.5\nto_um = 1.6\npoints = 0\n" + dipole),
       task + "the spectrum needs positive from_um and to_um and at least 1 point"},
      {toml({}, "[task.spectrum]\nfrom_um = 1.5\nto_um = 1.6\npoints = 5000\n" + dipole),
       task + "the spectrum's points must be at most 1000, got 5000"},
      {toml({{"wavelength_um", "0"}}), "invalid wavelength: must be positive and finite, got 0 um"},
      {toml({{"wavelength_um", "0.07"}}),
       task + "the pulse and the spectrum reach 14.2857 c/um, too near the time step's Nyquist frequency 15.7135 c/um: "
              "take a smaller step_nm or a narrower spectrum"},
      {toml({}, "[task.stop]\nuntil = \"time\"\n" + dipole), task + "until = \"time\" needs time_um"},
      {toml({}, "[task.stop]\nfraction = 2\n" + dipole), task + "fraction must be between 0 and 1, got 2"},
      {toml({}, "[task.view]\nfield = \"Ez\"\n" + dipole),
       task + "the view's field: Ez isn't one of a 2D TE job's components (Ex, Ey, Hz)"},
      {toml({}, "[task.view]\nfield = \"|H|^2\"\nevery_um = 0\n" + dipole),
       task + "the view's every_um must be positive, got 0"},
      {toml({{"dimensions", "3"}, {"z_um", "[0.5, 1]"}, {"pml_cells", "2"}}, three_d_dipole),
       task + "the view's z_um, 2.1100000000000003, is outside the window's z, 0.5 to 1 um"},
      {toml({}, ""), task + "an fdtd job needs at least one [[task.source]]"},
      {toml({}, "[task.boundaries]\nx = \"periodic\"\nbloch = [0.5, 0, 0]\n" + dipole), "ok"},
      {toml({}, "[task.boundaries]\nx = \"periodic\"\nbloch = [0.5, 0, 0]\n[[task.source]]\ntype = \"mode\"\nnormal = "
                "\"y\"\nat_um = 0\n"),
       task + "source 1: with a Bloch wavenumber the fields are complex, and only dipoles can drive them"},
      {toml({}, "[task.boundaries]\nx = \"periodic\"\nbloch = [0.5, 0, 0]\n" + dipole +
                    "[[task.monitor]]\ntype = \"mode\"\nnormal = \"y\"\nat_um = 0\n"),
       task + "monitor 1: a guide's modes need real fields, without a Bloch wavenumber"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"flux\"\nname = \"a\"\nnormal = \"x\"\nat_um = 2\n"
                         "[[task.monitor]]\ntype = \"resonance\"\nname = \"a\"\nposition_um = [2, 0]\n"),
       task + "two monitors are named \"a\": each needs its own name"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"mode\"\nnormal = \"x\"\nat_um = 1.5\n"
                         "[[task.monitor]]\ntype = \"mode\"\nname = \"mode 1\"\nnormal = \"x\"\nat_um = 2\n"),
       task + "two monitors are named \"mode 1\": each needs its own name"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"field\"\nname = \"a\"\n[[task.monitor]]\ntype = \"field\"\nname = "
                         "\"a\"\n[[task.monitor]]\ntype = \"flux\"\nname = \"a\"\nnormal = \"x\"\nat_um = 2\n"),
       "ok"},
      {toml({{"wavelength_um", "100"}}), "Si is only valid from 1.2 to 14 um, not at 100 um"},
  });
}

// Item errors name the item's kind and its place in its own list, counted from 1. Once the type is
// known it is added in parentheses, as in "source 1 (dipole)". An unknown type has only the
// number.
TEST(FdtdCheck, SourceAndMonitorRefusals) {
  const std::string three_d = "dimensions = 3\n";
  // Worked sizes at the base 50 nm step. The 20 default CPML cells span 1 um, so a mode plane at x
  // = 0.5 um sits inside the CPML. A y_um of -0.1 to 0 spans 2 cells, fewer than 3. A flux y_um of
  // 0 to 0.01 spans 0.2 of a cell. Names, case and axes are matched exactly, so "Dipole", "Flux",
  // "ez" and "X" are all unknown.
  run_cases({
      {toml({}, "[[task.source]]\ntype = \"Dipole\"\n"),
       task + "source 1: unknown type \"Dipole\": mode, dipole, plane_wave or beam"},
      {toml({{"dimensions", "3"}}, "[[task.source]]\ntype = \"mode\"\nnormal = \"z\"\nat_um = 0\n"),
       task + "source 1 (mode): unknown normal \"z\": x or y"},
      {toml({}, "[[task.source]]\ntype = \"mode\"\nnormal = \"x\"\nat_um = 0.5\n"),
       task + "source 1 (mode): its plane at x = 0.5 um must be at least 6 cells clear of the CPML or the window's end "
              "before it (20 cells of CPML) and 9 of those after it (20)"},
      {toml({}, "[[task.source]]\ntype = \"mode\"\nnormal = \"x\"\nat_um = 1.5\ny_um = [-0.1, 0]\n"),
       task + "source 1 (mode): its y_um, -0.1 to 0, covers fewer than 3 cells"},
      {toml({}, "[[task.source]]\ntype = \"plane_wave\"\ndirection = \"+z\"\n"),
       task + "source 1 (plane_wave): unknown direction \"+z\": +x, -x, +y or -y"},
      {toml({}, "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0]\ncomponent = \"Ez\"\n"),
       task + "source 1 (dipole): Ez isn't one of a 2D TE job's components (Ex, Ey, Hz)"},
      {toml({}, "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0]\ncomponent = \"ez\"\n"),
       task + "source 1 (dipole): unknown component \"ez\": Ex, Ey, Ez, Hx, Hy or Hz"},
      {toml({}, "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0]\n"),
       task + "source 1 (dipole): needs a component, e.g. \"Ez\""},
      {toml({}, "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0, 0]\ncomponent = \"Hz\"\n"),
       task + "source 1 (dipole): position_um must be [x, y]"},
      {toml({}, "[[task.source]]\ntype = \"dipole\"\nposition_um = [4, 2]\ncomponent = \"Hz\"\n"), "ok"},
      {toml({}, "[[task.source]]\ntype = \"beam\"\nnormal = \"x\"\nat_um = 1.5\ncenter_um = [0]\nwaist_um = 1\n"
                "angle_deg = 90\n"),
       task + "source 1 (beam): angle_deg must be between -90 and 90, got 90"},
      {toml({}, "[[task.source]]\ntype = \"beam\"\nnormal = \"x\"\nat_um = 1.5\ncenter_um = [0]\nwaist_um = 1\n"
                "angle_deg = 89.99\n"),
       "ok"},
      {toml({{"dimensions", "3"}},
            "[[task.source]]\ntype = \"beam\"\nnormal = \"x\"\nat_um = 1.5\ncenter_um = [0]\nwaist_um = 1\n"),
       task + "source 1 (beam): center_um must be where the beam crosses its plane: [y] and z"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"Flux\"\n"),
       task + "monitor 1: unknown type \"Flux\": mode, flux, flux_box, field or resonance"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"flux\"\nnormal = \"z\"\nat_um = 0\n"),
       task + "monitor 1 (flux): unknown normal \"z\": x or y"},
      {toml({{"dimensions", "3"}},
            "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0, 2.11]\ncomponent = \"Ey\"\n"
            "[[task.monitor]]\ntype = \"flux\"\nnormal = \"X\"\nat_um = 0\n"),
       task + "monitor 1 (flux): unknown normal \"X\": x or y or z"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"flux\"\nnormal = \"x\"\nat_um = 2\nz_um = [0, 1]\n"),
       task + "monitor 1 (flux): give at_um, and windows along the plane's other axes (x or y: z is for a 3D job)"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"flux\"\nnormal = \"x\"\nat_um = 2\ny_um = [0, 0.01]\n"),
       task + "monitor 1 (flux): its y_um covers less than a cell"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"flux_box\"\nx_um = [1.5, 2.5]\n"),
       task + "monitor 1 (flux_box): needs its box's y_um"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"field\"\nwavelengths_um = []\n"),
       task + "monitor 1 (field): wavelengths_um must hold 1 to 20 wavelengths"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"field\"\nwavelengths_um = [1.7]\n"),
       task + "monitor 1 (field): 1.7 um is outside the pulse's band, 1.4762 to 1.6316 um"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"field\"\nwavelengths_um = [-1]\n"),
       "invalid wavelength: must be positive and finite, got -1 um"},
      {toml({{"polarization", "\"tm\""}},
            "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0]\ncomponent = \"Ez\"\n"
            "[[task.monitor]]\ntype = \"resonance\"\nposition_um = [2, 0]\ncomponent = \"Hz\"\n"),
       task + "monitor 1 (resonance): Hz isn't one of a 2D TM job's components (Ez, Hx, Hy)"},
      {toml({}, dipole + "[[task.monitor]]\ntype = \"flux\"\nnormal = \"x\"\nat_um = 2\nwavelengths_um = []\n"),
       task + "monitor 1 (flux): a flux doesn't take wavelengths_um (it takes name, normal, at_um, x_um, y_um, z_um)"},
  });
}

}  // namespace
}  // namespace quarnelite::job::fdtd
