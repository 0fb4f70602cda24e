#pragma once
// The facade's material functions: the catalogue listed as plain records,
// one material chosen by entry, model, axis, temperature and composition, and
// its complex index and bulk group index at a list of wavelengths.
//
// Pure computation: every call builds what it needs of the catalogue afresh
// (no copy is kept), so any number of threads may call at once.
#include <complex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "material/catalogue/catalogue.hpp"
#include "material/material.hpp"

namespace quarnelite::facade {

// One index model of an entry, as users see it.
struct IndexModelInfo {
  std::string id;
  std::string name;
  bool is_default;                     // this model is the entry's default
  std::vector<std::string> axes;       // "isotropic", "ordinary", "extraordinary", in order
  std::pair<double, double> range_um;  // shortest, longest
  std::optional<double> temperature_k; // the temperature parameter's default, K
  std::optional<double> composition;   // the composition parameter's default
  std::string accuracy;
  std::vector<std::string> sources;    // "{citation}, doi:{doi}, {location}" ("{citation}, {location}"
                                       // without a DOI) or "{key}, {location}"
};

// One catalogue entry.
struct MaterialInfo {
  std::string id;
  std::string name;
  std::string formula;
  std::vector<IndexModelInfo> models;  // in the entry's order
};

// The caller's choice within a material; absent fields take the defaults.
struct IndexOptions {
  std::optional<std::string> model{};  // a model id; absent: the entry's default model
  std::optional<std::string> axis{};   // an axis name; absent only for a one-axis model
  std::optional<double> temperature_k{};
  std::optional<double> composition{};
};

// Every entry in catalogue order. Never fails.
std::vector<MaterialInfo> materials();

// One model of `entry` described. Never fails.
IndexModelInfo model_info(const material::catalogue::Entry& entry, const material::catalogue::IndexModel& model);

// The material that `options` choose in entry `id` (ids, model ids and axis
// names compared byte for byte). Errors, all InvalidValue unless the model's
// builder returns its own: "material" (no such entry, listing the ids),
// "index model" (no such model, or none at all), "axis" (none chosen among
// several, or not one of the model's). Only the chosen model's builder runs.
Result<material::Material> material(std::string_view id, const IndexOptions& options);

// n + iκ at each wavelength (um), in input order. After the choice's errors:
// the first wavelength that is not positive and finite (invalid
// "wavelength") or lies outside the material's range (OutsideValidity).
Result<std::vector<std::complex<double>>> refractive_index(std::string_view id, std::span<const double> wavelengths_um,
                                                           const IndexOptions& options);

// n_g = Re n − λ·Re(dn/dλ) at each wavelength, with the same checks.
Result<std::vector<double>> group_index(std::string_view id, std::span<const double> wavelengths_um,
                                        const IndexOptions& options);

}  // namespace quarnelite::facade
