#pragma once
// A rectangular map of samples over a window, as jobs put it into their
// events: nx columns along x, ny rows along the second axis (y for a top
// view, z for a side view), sample (i, j) at values[j * nx + i]; x0..x1 and
// y0..y1 are the requested window (um), not the first and last centres.
// Permittivity rasters sample the real relative permittivity at cell centres.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::raster {

struct Raster {
  std::size_t nx = 0;
  std::size_t ny = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  std::vector<float> values;
  bool operator==(const Raster&) const = default;
};

// The greatest number of cells along one side.
inline constexpr std::size_t max_cells = 10000;

// The cell centres lo + (i + 0.5) (hi - lo) / n of one axis, with
// n = round((hi - lo) / step) (halves away from zero), at least 1. Failures
// (InvalidValue "raster"), in order: "the range {lo} to {hi} um is empty"
// (not finite, or lo >= hi); "the step must be positive, got {step} um";
// "{n} cells along one side is more than 10000".
Result<std::vector<double>> centres(double lo, double hi, double step);

// The compact JSON object {"nx":..,"ny":..,"x0":..,"x1":..,"y0":..,"y1":..,
// "values":[..]}, keys in this order; numbers in the event forms of
// format::append_event_number (shortest round trip; NaN and infinities null).
void write_json(std::string& out, const Raster& raster);
std::string to_json(const Raster& raster);
// write_json polling `stop` before each row of values: false once it
// answers true, `out` then ending in a cut text for the caller to drop.
bool write_json_until(std::string& out, const Raster& raster, const std::function<bool()>& stop);

}  // namespace quarnelite::raster
