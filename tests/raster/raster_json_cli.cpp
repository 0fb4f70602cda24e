// Prints the JSON of a raster with hard float32 values, for the Python check.
#include <cstdio>
#include <limits>

#include "raster/raster.hpp"

int main() {
  using L = std::numeric_limits<float>;
  quarnelite::raster::Raster r{5, 2, -1e-7, 12345.678, 0.1, 0.30000000000000004, {}};
  r.values = {1.1f,        12.0837f,   -0.0f,          L::max(),  L::denorm_min(), L::min(), 1e-30f,
              L::quiet_NaN(), L::infinity(), 3.4567e10f};
  std::puts(quarnelite::raster::to_json(r).c_str());
}
