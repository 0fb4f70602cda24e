#pragma once
// The fixed inputs of the conformance cases, made afresh on every call: two
// job documents, the job source of such a document, a Mach-Zehnder netlist
// and a quarter strip cross-section. The cases copy them into their
// arguments, so every key and value here reaches the Python side.
#include <nlohmann/json.hpp>

#include <vector>

#include "facade/job_source.hpp"

namespace quarnelite::facade::conformance {

// One mode of a 10 x 0.5 um rectangle on "Si" of "soi_220", along x, 40 nm step.
nlohmann::json modes_job();
// A 6 x 0.5 um rectangle in a 6 x 4 um window, 50 nm step, TE, ports at x = -1.5 and 1.5 um.
nlohmann::json fdfd_job();
// The document as compact JSON text with the format "json".
JobSource job(const nlohmann::json& document);
// Two 0.5 couplers joined by arms of 150 um ("upper") and 100 um ("lower").
nlohmann::json mzi();

// 20 x 15 cells: edges x_i = i * 0.05 and y_j = j * 0.055 (the double
// products), permittivity rows from the lowest y, each from the lowest x;
// 12.0 in 0 <= x <= 0.25, 0 <= y <= 0.11 and 2.085 elsewhere.
struct StripGrid {
  std::vector<double> x_um;
  std::vector<double> y_um;
  std::vector<std::vector<double>> permittivity;
};
StripGrid strip();

}  // namespace quarnelite::facade::conformance
