/*
 * Builds the sixteen conformance cases by calling each facade operation on fixed inputs and
 * recording, through make_case, the arguments as the Python side would pass them and the result as
 * its dict. Each group function appends its cases to one shared list and returns the first error
 * it meets. conformance calls the groups in a fixed order, so a case's position in the list never
 * changes. The job and circuit groups also write into the scratch folder. The circuit group feeds
 * one computed spectrum through Touchstone writing and reading.
 */
#include "facade/conformance/cases.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/try.hpp"
#include "facade/catalogue.hpp"
#include "facade/circuit.hpp"
#include "facade/conformance/documents.hpp"
#include "facade/jobs.hpp"
#include "facade/s_parameters.hpp"
#include "facade/slab_modes.hpp"
#include "facade/touchstone.hpp"
#include "facade/vector_modes.hpp"
#include "file/whole_file.hpp"
#include "job/sorted_json.hpp"
#include "run/replay.hpp"
#include "run/stop.hpp"
#include "text/utf8.hpp"

namespace quarnelite::facade::conformance {
namespace {

using Json = nlohmann::json;
using Cases = std::vector<Case>;

// Copies the span into a JSON array of numbers; every wavelength and coordinate list in the
// arguments goes through it.
Json numbers(std::span<const double> values) { return Json(std::vector<double>(values.begin(), values.end())); }

// Paths go into arguments and results as their native text with bytes that are not UTF-8 replaced,
// so the JSON holds valid text whatever the path's bytes.
Json path_text(const std::filesystem::path& path) { return text::replace_invalid_utf8(path.native()); }

// The one-size shape of a fixed array, so complexes writes a flat list of [re, im] pairs, one per
// wavelength.
template <std::size_t N>
std::array<std::size_t, 1> shape_of(const std::array<double, N>&) {
  return {N};
}

// One case: every catalogue material with its models, for a call with no arguments.
Status catalogue(Cases& out) {
  Json result = Json::array();
  for (const MaterialInfo& info : materials()) result.push_back(material(info));
  out.push_back(make_case("materials/catalogue", "materials", Json::object(), result, {}));
  return {};
}

// Four cases. Each result is computed here and recorded next to an args object that names the same
// material, wavelengths and options as the call, so replaying the arguments should reproduce it.
Status refractive_indices(Cases& out) {
  {
    const std::array wavelengths{1.31, 1.55, 2.0};
    QUARNELITE_ASSIGN_OR_RETURN(const auto n, refractive_index("si", wavelengths, {}));
    const Json args{{"material", "si"}, {"wavelength_um", numbers(wavelengths)}};
    out.push_back(make_case("refractive_index/si", "refractive_index", args, complexes(n, shape_of(wavelengths)), {}));
  }
  {
    const std::array wavelengths{1.55};
    QUARNELITE_ASSIGN_OR_RETURN(const auto n, refractive_index("si", wavelengths, {}));
    const Json args{{"material", "si"}, {"wavelength_um", 1.55}};  // a bare number
    // With a bare wavelength the result is recorded as a single [re, im] pair, not a one-element
    // list, so only the first index is taken.
    const std::complex<double> one = n.at(0);
    out.push_back(make_case("refractive_index/si-one", "refractive_index", args, complex(one.real(), one.imag()), {}));
  }
  {
    const std::array wavelengths{1.064, 1.55};
    QUARNELITE_ASSIGN_OR_RETURN(const auto n,
                                refractive_index("linbo3", wavelengths, IndexOptions{.axis = "extraordinary"}));
    const Json args{{"axis", "extraordinary"}, {"material", "linbo3"}, {"wavelength_um", numbers(wavelengths)}};
    out.push_back(make_case("refractive_index/linbo3-extraordinary", "refractive_index", args,
                            complexes(n, shape_of(wavelengths)), {}));
  }
  {
    const std::array wavelengths{1.55};
    QUARNELITE_ASSIGN_OR_RETURN(const auto n,
                                refractive_index("algaas", wavelengths, IndexOptions{.composition = 0.3}));
    const Json args{{"composition", 0.3}, {"material", "algaas"}, {"wavelength_um", numbers(wavelengths)}};
    out.push_back(
        make_case("refractive_index/algaas-0.3", "refractive_index", args, complexes(n, shape_of(wavelengths)), {}));
  }
  return {};
}

// The same bare-number form for the group index: one wavelength, and its single real value as the
// result.
Status group_indices(Cases& out) {
  const std::array wavelengths{1.55};
  QUARNELITE_ASSIGN_OR_RETURN(const auto ng, group_index("sio2", wavelengths, {}));
  const Json args{{"material", "sio2"}, {"wavelength_um", 1.55}};
  out.push_back(make_case("group_index/sio2", "group_index", args, Json(ng.at(0)), {}));
  return {};
}

Status slabs(Cases& out) {
  // Three slabs with equal claddings: two thicknesses and both polarizations. All share the
  // wavelength and the sample points, which start below zero and end past 0.22 um.
  const struct {
    const char* name;
    const char* polarization;
    double thickness_um;
  } rows[] = {{"book-te", "te", 0.22}, {"book-tm", "tm", 0.22}, {"thick-te", "te", 1.0}};
  const std::array x_um{-0.1, 0.0, 0.05, 0.11, 0.22, 0.3};
  for (const auto& row : rows) {
    QUARNELITE_ASSIGN_OR_RETURN(const auto modes,
                                slab_modes(1.444, 3.473, 1.444, row.thickness_um, row.polarization, 1.55, x_um));
    const Json args{{"above", 1.444},          {"below", 1.444},           {"core", 3.473},
                    {"polarization", row.polarization}, {"thickness_um", row.thickness_um},
                    {"wavelength_um", 1.55},   {"x_um", numbers(x_um)}};
    Json result = Json::array();
    for (const SlabMode& mode : modes) result.push_back(slab_mode(mode));
    out.push_back(make_case(std::string("slab_modes/") + row.name, "slab_modes", args, result, {}));
  }
  return {};
}

// The quarter strip grid. Its real permittivities become complex with a zero imaginary part for
// the solver, while the arguments keep the real rows as written. The solve asks for two modes at
// 1.55 um.
Status vectors(Cases& out) {
  const StripGrid grid = strip();
  std::vector<std::complex<double>> permittivity;
  Json rows = Json::array();
  for (const auto& row : grid.permittivity) {
    for (const double e : row) permittivity.emplace_back(e, 0.0);
    rows.push_back(numbers(row));
  }
  CrossSection section = CrossSection::make(grid.x_um, grid.y_um, std::move(permittivity));
  section.boundaries = {"electric", "zero", "magnetic", "zero"};
  const run::Stop stop = run::Stop::make(std::nullopt);
  QUARNELITE_ASSIGN_OR_RETURN(const auto modes, vector_modes(section, 1.55, 2, std::nullopt, stop));
  const Json args{{"boundaries", Json::array({"electric", "zero", "magnetic", "zero"})},
                  {"count", std::uint64_t{2}},
                  {"permittivity", rows},
                  {"wavelength_um", 1.55},
                  {"x_um", numbers(grid.x_um)},
                  {"y_um", numbers(grid.y_um)}};
  Json result = Json::array();
  if (modes)  // a stopped solve lists nothing
    for (const VectorMode& mode : *modes) result.push_back(vector_mode(mode));
  out.push_back(make_case("vector_modes/strip-quarter", "vector_modes", args, result, {}));
  return {};
}

// Two cases from one job. It is checked first and recorded with a null result, then run into a new
// folder under scratch/runs.
Status jobs(const std::filesystem::path& scratch, Cases& out) {
  const Json document = modes_job();
  QUARNELITE_RETURN_IF_ERROR(check_job(job(document)));
  out.push_back(make_case("check_job/modes", "check_job", Json{{"job", document}}, nullptr, {}));

  const std::filesystem::path runs = scratch / "runs";
  QUARNELITE_ASSIGN_OR_RETURN(const auto run, run_job(job(document), runs, run::Stop::make(std::nullopt)));
  Json events = Json::array();
  // The run gives its events as texts. Each is parsed back so the result holds them as JSON
  // values; one that isn't JSON ends the call with error::parse under the name "event".
  for (const std::string& text : run.events) {
    try {
      events.push_back(Json::parse(text));
    } catch (const Json::exception& e) {
      return error::parse("event", run::json_reader_message(e));
    }
  }
  const Json args{{"job", document}, {"runs_dir", path_text(runs)}};
  // stopped is null unless the run reports a stop text.
  const Json result{{"dir", path_text(run.dir)},
                    {"events", std::move(events)},
                    {"stopped", run.stopped ? Json(*run.stopped) : Json(nullptr)}};
  // A comparison skips the members named dir and seconds; dir is the new run folder, which changes
  // on every call.
  out.push_back(make_case("run_job/modes", "run_job", args, result, {"dir", "seconds"}));
  return {};
}

Status fdfd(Cases& out) {
  const Json document = fdfd_job();
  const std::vector<double> wavelengths{1.5, 1.55};
  QUARNELITE_ASSIGN_OR_RETURN(const auto s, fdfd_s_parameters(job(document), wavelengths));
  const Json args{{"job", document}, {"wavelength_um", numbers(wavelengths)}};
  out.push_back(make_case("fdfd_s_parameters/straight", "fdfd_s_parameters", args, s_parameters(s), {}));
  return {};
}

// Cases 14 to 16 share the circuit spectrum.
Status circuits(const std::filesystem::path& scratch, Cases& out) {
  // The netlist reaches circuit_spectrum as compact sorted text. Its three members are copied into
  // the arguments, with null where one is absent.
  const Json netlist = mzi();
  // Eleven wavelengths from 1.54 to about 1.56 um in steps of 0.002; for example, i = 3 gives 1.54
  // + 0.006.
  std::vector<double> wavelengths;
  for (int i = 0; i <= 10; ++i) wavelengths.push_back(1.54 + i * 0.002);  // the product, then the sum
  QUARNELITE_ASSIGN_OR_RETURN(const auto circuit,
                              circuit::circuit_spectrum(job::compact_sorted(netlist), wavelengths));
  const auto member = [&](const char* name) { return netlist.contains(name) ? netlist.at(name) : Json(nullptr); };
  const Json circuit_args{{"connections", member("connections")},
                          {"instances", member("instances")},
                          {"ports", member("ports")},
                          {"wavelength_um", numbers(wavelengths)}};
  out.push_back(make_case("circuit_spectrum/mzi", "circuit_spectrum", circuit_args, spectrum(circuit), {}));

  // The computed spectrum is written in the engineering convention with no digit count given, then
  // read back; the case records what reading that file gives.
  const std::filesystem::path engineering = scratch / "mzi.s4p";
  QUARNELITE_RETURN_IF_ERROR(write_touchstone(engineering.native(), circuit, "engineering", std::nullopt));
  QUARNELITE_ASSIGN_OR_RETURN(const auto read, read_touchstone(engineering.native(), "engineering"));
  const Json read_args{{"convention", "engineering"}, {"path", path_text(engineering)}};
  out.push_back(make_case("read_touchstone/mzi", "read_touchstone", read_args, spectrum(read), {}));

  // The physics file is written with 12 significant digits, and its bytes, read whole, are the
  // expected result. The arguments name another file under scratch, which this call never writes.
  const std::filesystem::path physics = scratch / "written-by-vodl.s4p";
  QUARNELITE_RETURN_IF_ERROR(write_touchstone(physics.native(), circuit, "physics", std::uint64_t{12}));
  QUARNELITE_ASSIGN_OR_RETURN(auto text, file::read_regular(physics.native()));
  const Json write_args{{"convention", "physics"},
                        {"path", path_text(scratch / "written-by-binding.s4p")},
                        {"significant_digits", std::uint64_t{12}},
                        {"spectrum", spectrum(circuit)}};
  out.push_back(make_case("write_touchstone/mzi", "write_touchstone", write_args, Json(std::move(text)), {}));
  return {};
}

}  // namespace

// Runs the groups in order into one list sized for the sixteen cases. The first failing group
// returns its error, and the cases built so far are dropped.
Result<std::vector<Case>> conformance(const std::filesystem::path& scratch) {
  Cases out;
  out.reserve(16);
  QUARNELITE_RETURN_IF_ERROR(catalogue(out));
  QUARNELITE_RETURN_IF_ERROR(refractive_indices(out));
  QUARNELITE_RETURN_IF_ERROR(group_indices(out));
  QUARNELITE_RETURN_IF_ERROR(slabs(out));
  QUARNELITE_RETURN_IF_ERROR(vectors(out));
  QUARNELITE_RETURN_IF_ERROR(jobs(scratch, out));
  QUARNELITE_RETURN_IF_ERROR(fdfd(out));
  QUARNELITE_RETURN_IF_ERROR(circuits(scratch, out));
  return out;
}

}  // namespace quarnelite::facade::conformance
