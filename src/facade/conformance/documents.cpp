/*
 * Builds the fixed JSON inputs of the conformance cases: two job documents that share one
 * rectangle layout and wrapper, the job source that carries such a document as compact text, the
 * Mach-Zehnder netlist and the strip grid. Each call builds new values, so a caller may change
 * what it gets without touching later calls.
 */
#include "facade/conformance/documents.hpp"

#include <cstdint>
#include <string>

#include "job/sorted_json.hpp"

namespace quarnelite::facade::conformance {
namespace {

using Json = nlohmann::json;

Json pair(double a, double b) { return Json::array({a, b}); }

// A one-element list holding a rectangle centred at the origin, width_um wide and 0.5 um tall, on
// layer Si.
Json rect(double width_um) {
  Json out = Json::object();
  out["center_um"] = pair(0.0, 0.0);
  out["layer"] = "Si";
  out["size_um"] = pair(width_um, 0.5);
  return Json::array({out});
}

// Wraps a task with its name and a five-minute timeout, the shape both jobs share.
Json document(std::string name, Json task) {
  Json out = Json::object();
  out["name"] = std::move(name);
  out["task"] = std::move(task);
  out["timeout_minutes"] = std::uint64_t{5};
  return out;
}

}  // namespace

Json modes_job() {
  Json task = Json::object();
  task["kind"] = "modes";
  task["layer"] = "Si";
  task["modes"] = std::uint64_t{1};
  task["propagation"] = "x";
  task["rect"] = rect(10.0);
  task["stack"] = "soi_220";
  task["step_nm"] = 40.0;
  task["wavelength_um"] = 1.55;
  task["y_um"] = pair(-1.0, 1.0);
  return document("conformance-modes", std::move(task));
}

Json fdfd_job() {
  const auto port = [](const char* side, double x_um) {
    Json out = Json::object();
    out["side"] = side;
    out["x_um"] = x_um;
    return out;
  };
  Json task = Json::object();
  task["kind"] = "fdfd";
  task["layer"] = "Si";
  task["polarization"] = "te";
  task["port"] = Json::array({port("left", -1.5), port("right", 1.5)});
  task["rect"] = rect(6.0);
  task["stack"] = "soi_220";
  task["step_nm"] = 50.0;
  task["wavelength_um"] = 1.55;
  task["x_um"] = pair(-3.0, 3.0);
  task["y_um"] = pair(-2.0, 2.0);
  return document("conformance-fdfd", std::move(task));
}

// The text goes through compact_sorted, so a document's members are always written in one fixed
// order.
JobSource job(const Json& document) { return JobSource{JobSource::Text{job::compact_sorted(document), "json"}}; }

Json mzi() {
  // The arms differ in their length only.
  const auto waveguide = [](double length_um) {
    Json out = Json::object();
    out["kind"] = "waveguide";
    out["length"] = length_um;
    out["loss"] = 2.7;
    out["n_eff"] = 2.44506;
    out["n_g"] = 4.172901;
    out["wavelength_um"] = 1.55;
    return out;
  };
  const auto coupler = [] {
    Json out = Json::object();
    out["coupling"] = 0.5;
    out["kind"] = "coupler";
    return out;
  };
  const auto link = [](const char* a, const char* b) { return Json::array({a, b}); };
  Json instances = Json::object();
  instances["combine"] = coupler();
  instances["lower"] = waveguide(100.0);
  instances["split"] = coupler();
  instances["upper"] = waveguide(150.0);
  Json ports = Json::object();
  // The input ports cross: in1 is split.o2 and in2 is split.o1.
  ports["in1"] = "split.o2";
  ports["in2"] = "split.o1";
  ports["out1"] = "combine.o3";
  ports["out2"] = "combine.o4";
  Json out = Json::object();
  // The arms leave the splitter's o3 and o4. Upper runs from split.o3 into combine.o2, and lower
  // runs from split.o4 into combine.o1.
  out["connections"] = Json::array({link("split.o3", "upper.o1"), link("split.o4", "lower.o1"),
                                    link("upper.o2", "combine.o2"), link("lower.o2", "combine.o1")});
  out["instances"] = std::move(instances);
  out["ports"] = std::move(ports);
  return out;
}

// 21 x edges from 0 to 1.0 and 16 y edges from 0 to about 0.825 bound 20 x 15 cells. Rows 0 and 1
// (y up to 0.11) take 12.0 in cells 0 to 4 (x up to 0.25). For example, cell j = 1, i = 4 spans x
// 0.20 to 0.25 and y 0.055 to 0.11.
StripGrid strip() {
  StripGrid out;
  for (int i = 0; i <= 20; ++i) out.x_um.push_back(i * 0.05);
  for (int j = 0; j <= 15; ++j) out.y_um.push_back(j * 0.055);
  for (int j = 0; j < 15; ++j) {
    std::vector<double> row(20, 2.085);
    if (j < 2)
      for (int i = 0; i < 5; ++i) row[i] = 12.0;
    out.permittivity.push_back(std::move(row));
  }
  return out;
}

}  // namespace quarnelite::facade::conformance
