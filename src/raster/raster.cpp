/*
 * Builds the cell centres of one raster axis and writes a Raster as compact JSON. centres checks
 * the range first, then the step, then the cell count, and splits the width into n equal cells.
 * write_json and to_json both go through write_json_until with a predicate that never answers
 * true, so all three give the same text. The stoppable form polls between rows and leaves a cut
 * text in `out` when it stops.
 */
#include "raster/raster.hpp"

#include <algorithm>
#include <cmath>

#include "format/number.hpp"
#include "numeric/saturate.hpp"
#include "units/units.hpp"

namespace quarnelite::raster {

Result<std::vector<double>> centres(double lo, double hi, double step) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
    return error::invalid("raster", "the range " + format::shortest(lo) + " to " + units::Length{hi}.message() +
                                        " is empty");
  if (!(step > 0.0) || !std::isfinite(step))
    return error::invalid("raster", "the step must be positive, got " + units::Length{step}.message());
  const double width = hi - lo;
  // Rounding n takes up a step that doesn't divide the width: lo 0, hi 10, step 3 gives
  // round(3.33) = 3 cells. A width below half a step rounds to 0 and is raised to 1. The
  // saturating cast turns an overflowing ratio into the largest count, which max_cells then
  // refuses.
  const auto n = std::max<std::uint64_t>(1, numeric::saturating_cast<std::uint64_t>(std::round(width / step)));
  if (n > max_cells)
    return error::invalid("raster",
                          std::to_string(n) + " cells along one side is more than " + std::to_string(max_cells));
  std::vector<double> out(n);
  // The cell is width / n, not step, so the n cells tile [lo, hi] exactly: for the 0..10 case,
  // cells of 3.333 and centres 1.667, 5 and 8.333.
  const double cell = width / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = lo + (static_cast<double>(i) + 0.5) * cell;
  return out;
}

void write_json(std::string& out, const Raster& raster) {
  write_json_until(out, raster, [] { return false; });
}

bool write_json_until(std::string& out, const Raster& r, const std::function<bool()>& stop) {
  out.append("{\"nx\":").append(std::to_string(r.nx));
  out.append(",\"ny\":").append(std::to_string(r.ny));
  const std::pair<const char*, double> bounds[] = {{",\"x0\":", r.x0}, {",\"x1\":", r.x1}, {",\"y0\":", r.y0},
                                                   {",\"y1\":", r.y1}};
  for (const auto& [key, value] : bounds) {
    out.append(key);
    format::append_event_number(out, value);
  }
  out.append(",\"values\":[");
  // A row at a time; a raster whose nx doesn't match its values is still
  // written whole.
  const std::size_t row = std::max<std::size_t>(r.nx, 1);
  for (std::size_t first = 0; first < r.values.size(); first += row) {
    // The poll comes before a row's values are appended, so a stop leaves the array and object
    // unclosed.
    if (stop()) return false;
    const std::size_t last = std::min(r.values.size(), first + row);
    for (std::size_t i = first; i < last; ++i) {
      // The separator test uses the global index, so only the very first value has no comma before
      // it, whatever the row boundaries.
      if (i > 0) out.push_back(',');
      format::append_event_number(out, r.values[i]);
    }
  }
  out.append("]}");
  return true;
}

std::string to_json(const Raster& raster) {
  std::string out;
  out.reserve(64 + raster.values.size() * 10);
  write_json(out, raster);
  return out;
}

}  // namespace quarnelite::raster
