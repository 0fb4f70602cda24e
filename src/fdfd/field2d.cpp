/*
 * Splits a solved field's projection onto a port mode into the amplitudes travelling forward and
 * backward, read from two adjacent grid columns.
 */
#include "fdfd/field2d.hpp"

#include "numeric/complex.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd {

std::pair<std::complex<double>, std::complex<double>> Field2d::mode_amplitudes(const ports::PortMode& mode) const {
  using Complex = std::complex<double>;
  expect(ports::fits(mode, grid, k0), "a port mode read on a field of another problem");
  expect(values.size() == grid.cells(), "a field whose values don't match its grid");
  const std::size_t nx = grid.nx, ny = grid.ny, c = mode.column;
  std::vector<Complex> column(ny), next(ny);
  for (std::size_t j = 0; j < ny; ++j) {
    column[j] = values[j * nx + c];
    next[j] = values[j * nx + c + 1];
  }
  const Complex f0 = mode.share(column), f1 = mode.share(next);
  const Complex e = numeric::exp_i(mode.beta * grid.dx);
  // From f0 = a + b and f1 = a e + b/e: f1 - f0/e = a (e - 1/e).
  const Complex forward = (f1 - f0 / e) / (e - 1.0 / e);
  Complex backward = f0 - forward;
  if (mode.h_along_z) backward = -backward;
  return {forward, backward};
}

}  // namespace quarnelite::fdfd
