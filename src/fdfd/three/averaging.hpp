#pragma once
// The permittivity one electric component of the staggered grid sees: the
// structure's permittivity sampled on an n x n x n sub-grid of a box one cell
// wide centred on the component, averaged harmonically along the component
// (the field crosses those interfaces) and arithmetically across it (it runs
// along those).
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "fdfd/three/grid.hpp"

namespace quarnelite::fdfd::three {

// A real relative permittivity as a function of (x, y, z) in um. Callers that
// sample in parallel need it callable from several threads at once.
using Permittivity = std::function<double(double, double, double)>;

// The same function sampled a row at a time: out[i] = eps(x[i], y, z) for
// i < count, one call through a std::function per row, not per point. Made
// from a callable taking rows, (const double* x, std::size_t count, double y,
// double z, double* out), or else from one taking points, (x, y, z), which
// is then called point by point inside the row. The callable is copied and
// is called from several threads at once.
class PermittivityRows {
 public:
  template <class F>
    requires std::is_invocable_r_v<void, const F&, const double*, std::size_t, double, double, double*>
  PermittivityRows(F rows) : rows_(std::move(rows)) {}

  template <class F>
    requires(!std::is_invocable_r_v<void, const F&, const double*, std::size_t, double, double, double*> &&
             std::is_invocable_r_v<double, const F&, double, double, double>)
  PermittivityRows(F point)
      : rows_([point = std::move(point)](const double* x, std::size_t count, double y, double z, double* out) {
          for (std::size_t i = 0; i < count; ++i) out[i] = point(x[i], y, z);
        }) {}

  void operator()(const double* x, std::size_t count, double y, double z, double* out) const {
    rows_(x, count, y, z, out);
  }

 private:
  std::function<void(const double*, std::size_t, double, double, double*)> rows_;
};

// With a1 = c+1, a2 = c+2 (mod 3) and samples at
//   point_a + ((i + 1/2)/n - 1/2)*step_a,  i = 0 .. n-1,
// each line along c (outer loop over a1, inner over a2) contributes
// n / sum_i 1/eps, and the result is the mean of the n^2 line values:
//   eps_c = (1/n^2) sum_lines n / (sum_i 1/eps_i).
// For the real permittivities here the complex quotients of the definition
// reduce to real ones: the imaginary part is zero, and a sample of zero, an
// infinite or NaN sample, or a line whose reciprocals cancel to zero gives
// NaN, as the complex quotient by zero does. Callers decide what to do with
// such values. Needs samples >= 1; costs samples^3 calls of `permittivity`.
// Keeps no state: thread-safe as far as `permittivity` is.
std::complex<double> averaged(const Permittivity& permittivity, std::array<double, 3> point,
                              std::array<double, 3> steps, Axis component, std::size_t samples);

// averaged(permittivity, point, steps, c, 8).real() of every component c at
// its Yee point in every cell of `grid` (index i + nx*(j + ny*k)), NaN where
// that is NaN, in three arrays (x, y, z). The three components' sub-grids
// share their samples: each point of the lattice of 8 samples per cell is
// evaluated once for the three, a row of sub-grid points a call, in parallel
// on the pool; `permittivity` is called from several threads at once. The
// work is cut into blocks of up to `block` cells along x, y and z, each swept
// layer by layer holding the 12
// sub-grid z-planes a layer reads (the default, 16 x 16 x 32, keeps them in
// 1.7 MB); a block also evaluates the half cell of samples past its high
// faces, so there are about 1.08 x 512 calls a cell in all, against 3 x 512
// point by point. The results do not depend on the blocks or the number of
// threads. A sample's coordinate is taken as the components unshifted along
// that axis place it, so along its own axis a component's samples may lie one
// rounding away from where `averaged` puts them.
std::array<std::vector<double>, 3> averaged_components(const PermittivityRows& permittivity, const Grid3d& grid,
                                                       std::array<std::size_t, 3> block = {16, 16, 32});

// averaged_components, polling `stop` before each block (a few ms of work):
// none once it has answered true, the blocks begun then run to their end.
// `stop` is called from several threads at once. An unstopped call gives
// averaged_components' values bit for bit.
std::optional<std::array<std::vector<double>, 3>> averaged_components_until(
    const PermittivityRows& permittivity, const Grid3d& grid, const std::function<bool()>& stop,
    std::array<std::size_t, 3> block = {16, 16, 32});

}  // namespace quarnelite::fdfd::three
