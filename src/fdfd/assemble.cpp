#include "fdfd/assemble.hpp"

#include <cmath>

#include "fdfd/stretch.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd {
namespace {

// exp(i theta) for the wrap across a Bloch axis: theta = -k n h from the low
// end, +k n h from the high end; no wrap on a PML axis.
struct Wrap {
  bool periodic = false;
  Complex from_low, from_high;

  Wrap(const AxisBoundary& axis, std::size_t n, double h) {
    const auto* bloch = std::get_if<AxisBoundary::Bloch>(&axis.kind);
    if (!bloch) return;
    periodic = true;
    const double low = -bloch->k * static_cast<double>(n) * h, high = bloch->k * static_cast<double>(n) * h;
    from_low = {std::cos(low), std::sin(low)};
    from_high = {std::cos(high), std::sin(high)};
  }
};

}  // namespace

std::vector<backend::Triplet> assemble(const Grid2d& grid, bool h_along_z, std::span<const Complex> eps_cells,
                                       std::span<const Complex> eps_x_faces, std::span<const Complex> eps_y_faces,
                                       double k0, const Boundaries2d& boundaries) {
  const std::size_t nx = grid.nx, ny = grid.ny, n = grid.cells();
  if (h_along_z)
    expect(eps_x_faces.size() == (nx + 1) * ny && eps_y_faces.size() == nx * (ny + 1),
           "the operator's face permittivities don't match the grid");
  else
    expect(eps_cells.size() == n, "the operator's cell permittivities don't match the grid");
  const Stretch sx(boundaries.x, nx, grid.dx, grid.x0, k0, boundaries);
  const Stretch sy(boundaries.y, ny, grid.dy, grid.y0, k0, boundaries);
  const Wrap wx(boundaries.x, nx, grid.dx), wy(boundaries.y, ny, grid.dy);
  const double dx2 = grid.dx * grid.dx, dy2 = grid.dy * grid.dy;
  const double k02 = k0 * k0;

  std::vector<backend::Triplet> triplets;
  triplets.reserve(5 * n);
  for (std::size_t j = 0; j < ny; ++j) {
    const double y_c = grid.y0 + (static_cast<double>(j) + 0.5) * grid.dy;
    const double y_s = grid.y0 + static_cast<double>(j) * grid.dy;
    const double y_n = grid.y0 + static_cast<double>(j + 1) * grid.dy;
    const Complex s_yc = sy.at(y_c), s_ys = sy.at(y_s), s_yn = sy.at(y_n);
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t r = j * nx + i;
      const double x_c = grid.x0 + (static_cast<double>(i) + 0.5) * grid.dx;
      const double x_w = grid.x0 + static_cast<double>(i) * grid.dx;
      const double x_e = grid.x0 + static_cast<double>(i + 1) * grid.dx;
      Complex c_w = 1.0, c_e = 1.0, c_s = 1.0, c_n = 1.0, q = k02;
      if (h_along_z) {
        c_w = 1.0 / eps_x_faces[j * (nx + 1) + i];
        c_e = 1.0 / eps_x_faces[j * (nx + 1) + i + 1];
        c_s = 1.0 / eps_y_faces[j * nx + i];
        c_n = 1.0 / eps_y_faces[(j + 1) * nx + i];
      } else {
        q = k02 * eps_cells[r];
      }
      const Complex s_xc = sx.at(x_c);
      const Complex w_w = c_w / (s_xc * sx.at(x_w) * dx2);
      const Complex w_e = c_e / (s_xc * sx.at(x_e) * dx2);
      const Complex w_s = c_s / (s_yc * s_ys * dy2);
      const Complex w_n = c_n / (s_yc * s_yn * dy2);
      if (i > 0) triplets.push_back({r, r - 1, w_w});
      else if (wx.periodic) triplets.push_back({r, j * nx + nx - 1, w_w * wx.from_low});
      if (i + 1 < nx) triplets.push_back({r, r + 1, w_e});
      else if (wx.periodic) triplets.push_back({r, j * nx, w_e * wx.from_high});
      if (j > 0) triplets.push_back({r, r - nx, w_s});
      else if (wy.periodic) triplets.push_back({r, (ny - 1) * nx + i, w_s * wy.from_low});
      if (j + 1 < ny) triplets.push_back({r, r + nx, w_n});
      else if (wy.periodic) triplets.push_back({r, i, w_n * wy.from_high});
      triplets.push_back({r, r, q - w_w - w_e - w_s - w_n});
    }
  }
  return triplets;
}

}  // namespace quarnelite::fdfd
