/*
 * Turns one z-plane of the running simulation into a small signed-byte image for an FdtdFrame
 * event. frame() gathers the shown component, or the sum of squares of the three components, at
 * the setup's view plane. frame_image then trims the CPML margins on x and y, averages t by t
 * blocks so neither side passes 240 pixels, scales to the peak magnitude and base64-encodes the
 * bytes.
 */
#include "job/fdtd/frame.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "format/base64.hpp"
#include "job/fdtd/setup.hpp"

namespace quarnelite::job::fdtd {
namespace {

constexpr std::size_t max_pixels = 240;

// Gives 0 when the margins leave no interior, and frame_image then returns an empty image.
std::size_t inner_count(std::size_t n, std::size_t margin) { return n > 2 * margin ? n - 2 * margin : 0; }

std::uint8_t to_byte(double pixel, double scale) {
  const double scaled = pixel * scale;
  if (std::isnan(scaled)) return 0;
  // std::round takes halves away from zero.
  const double v = std::clamp(std::round(scaled), -127.0, 127.0);
  // Negative values wrap to bytes above 127, so -127 is stored as 129.
  return static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
}

}  // namespace

FrameImage frame_image(std::span<const double> plane, std::size_t nx, std::size_t ny, std::size_t cx,
                       std::size_t cy) {
  FrameImage image;
  const std::size_t m = inner_count(nx, cx), o = inner_count(ny, cy);
  if (m == 0 || o == 0) return image;
  // t is the ceiling of the longer side over 240, and at least 1; with m = 500 and o = 300, t is
  // 3, which gives px = 167 and py = 100.
  const std::size_t t = std::max<std::size_t>(1, (std::max(m, o) + max_pixels - 1) / max_pixels);
  const std::size_t px = (m + t - 1) / t, py = (o + t - 1) / t;
  std::vector<double> sums(px * py, 0.0);
  for (std::size_t r = 0; r < o; ++r) {
    // Planes hold x fastest, so interior row r starts at (r + cy) nx + cx.
    const double* row = plane.data() + (r + cy) * nx + cx;
    double* out = sums.data() + (r / t) * px;
    for (std::size_t i = 0; i < m; ++i) out[i / t] += row[i];
  }
  double peak = 0;
  for (std::size_t r = 0; r < py; ++r) {
    // Edge blocks can be partial, so each block is divided by its true cell count; with m = 500
    // and t = 3, the last column block covers only 2 columns.
    const double rows = static_cast<double>(std::min((r + 1) * t, o) - r * t);
    for (std::size_t i = 0; i < px; ++i) {
      const double columns = static_cast<double>(std::min((i + 1) * t, m) - i * t);
      double& pixel = sums[r * px + i];
      pixel /= rows * columns;
      // A comparison with NaN is false: NaN pixels never become the peak.
      if (std::abs(pixel) > peak) peak = std::abs(pixel);
    }
  }
  // A plane that is all zero or all NaN leaves peak at 0, and every byte then becomes 0.
  const double scale = peak > 0 ? 127.0 / peak : 0.0;
  std::vector<std::uint8_t> bytes(sums.size());
  for (std::size_t p = 0; p < sums.size(); ++p) bytes[p] = to_byte(sums[p], scale);
  image.nx = px;
  image.ny = py;
  image.block = t;
  image.peak = peak;
  image.data = format::base64(bytes);
  return image;
}

Event frame(const quarnelite::fdtd::Simulation& simulation, const Setup& setup, std::uint64_t step,
            double time_um) {
  const auto& grid = simulation.grid;
  const std::size_t plane_cells = grid.nx * grid.ny;
  // Field arrays hold z-planes one after another, plane_cells values each, so view_index picks the
  // plane's offset.
  const std::size_t first = static_cast<std::size_t>(setup.view_index) * plane_cells;
  std::vector<double> plane(plane_cells, 0.0);
  if (const auto* component = std::get_if<Shown::Component>(&setup.shown.kind)) {
    const auto& fields = component->field == Field::E ? simulation.e : simulation.h;
    const auto& values = fields[fdfd::three::index(component->axis)];
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), plane_cells, plane.begin());
  } else {
    const auto& intensity = std::get<Shown::Intensity>(setup.shown.kind);
    const auto& fields = intensity.field == Field::E ? simulation.e : simulation.h;
    for (const auto& values : fields) {
      for (std::size_t c = 0; c < plane_cells; ++c) plane[c] += values[first + c] * values[first + c];
    }
  }
  const auto image = frame_image(plane, grid.nx, grid.ny, setup.cpml_cells[0], setup.cpml_cells[1]);
  const auto [x, y] = setup.inner();
  const double t = static_cast<double>(image.block);
  event::FdtdFrame out;
  out.step = step;
  out.time_um = time_um;
  out.field = setup.shown.name();
  out.z_um = setup.view_z_um;
  out.nx = image.nx;
  out.ny = image.ny;
  // The extent covers whole blocks and can run past the interior; with m = 500 and t = 3, it spans
  // 501 cells.
  out.x_um = {x[0], x[0] + t * static_cast<double>(image.nx) * grid.dx};
  out.y_um = {y[0], y[0] + t * static_cast<double>(image.ny) * grid.dy};
  out.peak = image.peak;
  out.data = image.data;
  return out;
}

}  // namespace quarnelite::job::fdtd
