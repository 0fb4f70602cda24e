#pragma once
// A rectangular map of samples over a window, as jobs put it into their
// events: nx columns along x, ny rows along the second axis, sample (i, j)
// at values[j * nx + i]; x0..x1 and y0..y1 are the requested window (um),
// not the first and last centres.
#include <cstddef>
#include <vector>

namespace quarnelite::raster {

struct Raster {
  std::size_t nx = 0;
  std::size_t ny = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  std::vector<float> values;
  bool operator==(const Raster&) const = default;
};

}  // namespace quarnelite::raster
