// Solver2d::mode_source and Solver2d::s_matrix: one-way mode sources and
// power-normalised scattering parameters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "fdfd/solver2d.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_sqrt.hpp"
#include "panic.hpp"
#include "pool/buffer.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"

namespace quarnelite::fdfd {
namespace {

using Dense = std::vector<std::vector<Complex>>;

// Y with M Y = R for square M (P x P) and R (P x P), by Gaussian elimination
// with partial pivoting (largest modulus, the first of equal ones); nothing
// when a pivot is zero or not a number.
std::optional<Dense> solve_dense(Dense m, Dense r) {
  const std::size_t p = m.size();
  for (std::size_t k = 0; k < p; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < p; ++i)
      if (std::abs(m[i][k]) > std::abs(m[pivot][k])) pivot = i;
    // Written as !(x > 0) so that a NaN pivot, which fails every comparison, is rejected too.
    if (!(std::abs(m[pivot][k]) > 0)) return std::nullopt;
    std::swap(m[k], m[pivot]);
    // R's rows are swapped along with M's, so the system keeps the same solution.
    std::swap(r[k], r[pivot]);
    for (std::size_t i = k + 1; i < p; ++i) {
      const Complex l = m[i][k] / m[k][k];
      // Zeroes column k below the pivot; columns left of k are already zero, so the loop starts at
      // k.
      for (std::size_t c = k; c < p; ++c) m[i][c] -= l * m[k][c];
      // Every one of R's P columns takes the same row operation, so all right-hand sides are
      // solved at once.
      for (std::size_t c = 0; c < p; ++c) r[i][c] -= l * r[k][c];
    }
  }
  // Back substitution from the last row; k-- > 0 runs k from p - 1 down to 0 without wrapping.
  for (std::size_t k = p; k-- > 0;) {
    for (std::size_t c = 0; c < p; ++c) {
      Complex sum = r[k][c];
      for (std::size_t i = k + 1; i < p; ++i) sum -= m[k][i] * r[i][c];
      // Rows below k already hold solved values, which the sum above reads from r.
      r[k][c] = sum / m[k][k];
    }
  }
  return r;
}

}  // namespace

std::vector<Complex> Solver2d::mode_source(const ports::PortMode& mode, ports::Direction direction) const {
  expect(ports::fits(mode, grid_, k0_), "a mode source of a port mode from another problem");
  const std::size_t nx = grid_.nx, ny = grid_.ny, c = mode.column;
  const bool forward = direction == ports::Direction::Forward;
  // This is i * beta written out: i(a + bi) = -b + ai.
  const Complex i_beta{-mode.beta.imag(), mode.beta.real()};
  const Complex g = forward ? i_beta : -i_beta;
  const double sign = !forward && mode.h_along_z ? -1.0 : 1.0;
  // Forward keeps the columns left of c and backward those right of c + 1, so columns c and c + 1
  // are never kept.
  const auto keep = [&](std::size_t i) { return forward ? i < c : i > c + 1; };
  std::vector<Complex> phase(nx);
  for (std::size_t i = 0; i < nx; ++i) {
    const auto offset = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(c);
    // A signed offset puts negative exponents on columns left of c; c = 10, i = 7 gives g * (-3
    // dx).
    phase[i] = std::exp(g * static_cast<double>(offset) * grid_.dx);
  }
  // Rows of the grid in parallel, each value alone.
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, 16384 / nx);
  pool::ComplexBuffer e(nx * ny), masked(nx * ny);
  pool::for_chunks(ny, rows_per_chunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j)
      for (std::size_t i = 0; i < nx; ++i) {
        e[j * nx + i] = (sign * mode.profile[j]) * phase[i];
        // e is the mode over the whole grid, and masked is its part on the kept columns.
        masked[j * nx + i] = keep(i) ? e[j * nx + i] : Complex(0.0);
      }
  });
  const auto ae = apply(e), aq = apply(masked);
  std::vector<Complex> b(nx * ny);
  pool::for_chunks(ny, rows_per_chunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j)
      for (std::size_t i = 0; i < nx; ++i) b[j * nx + i] = (keep(i) ? ae[j * nx + i] : Complex(0.0)) - aq[j * nx + i];
  });
  return b;
}

Result<std::vector<std::vector<Complex>>> Solver2d::s_matrix(std::span<const ports::Port> ports) const {
  return pool::unstopped(s_matrix_until(ports, pool::never_stop()));
}

Result<std::optional<std::vector<std::vector<Complex>>>> Solver2d::s_matrix_until(
    std::span<const ports::Port> ports, const std::function<bool()>& stop) const {
  for (const ports::Port& port : ports)
    if (!ports::fits(port.mode, grid_, k0_) || port.mode.h_along_z != h_along_z_)
      return error::invalid("fdfd port", "a port's mode must come from this problem's port_modes");
  const std::size_t count = ports.size();
  if (count == 0) return std::vector<std::vector<Complex>>{};
  std::vector<Complex> power(count);
  for (std::size_t j = 0; j < count; ++j) {
    const ports::PortMode& m = ports[j].mode;
    // power[j] = sqrt(dy sin(beta dx) / (2 k0 dx)); for small beta dx this is about sqrt(dy beta /
    // (2 k0)).
    power[j] = numeric::principal_sqrt(grid_.dy * std::sin(m.beta * m.dx) / (2 * m.k0 * m.dx));
  }
  // Stored transposed: incident_t[k][j] = A[j][k], outgoing_t[k][j] = B[j][k].
  Dense incident_t(count, std::vector<Complex>(count)), outgoing_t(count, std::vector<Complex>(count));
  std::vector<std::vector<Complex>> sources(count);
  for (std::size_t k = 0; k < count; ++k) {
    // The stop request is checked before each source is built.
    if (stop()) return std::nullopt;
    sources[k] = mode_source(ports[k].mode, ports[k].direction);
  }
  // All sources are solved together; fields[k] is the field excited from port k.
  const auto fields = solve_systems_until(sources, stop);
  if (!fields) return std::unexpected(fields.error());
  if (!*fields) return std::nullopt;
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t j = 0; j < count; ++j) {
      const auto [a, b] = (**fields)[k].mode_amplitudes(ports[j].mode);
      const bool forward = ports[j].direction == ports::Direction::Forward;
      // A forward port counts the first amplitude as incident and the second as outgoing; a
      // backward port the reverse.
      incident_t[k][j] = power[j] * (forward ? a : b);
      outgoing_t[k][j] = power[j] * (forward ? b : a);
    }
  }
  // S A = B, so A^T S^T = B^T. A singular A would give non-finite S.
  const auto y = solve_dense(std::move(incident_t), std::move(outgoing_t));
  const auto finite_row = [](const std::vector<Complex>& row) { return std::ranges::all_of(row, numeric::finite); };
  // An exactly zero pivot gives nothing, and a nearly singular A that still eliminates is caught
  // when its S is not finite.
  if (!y || !std::ranges::all_of(*y, finite_row))
    return error::invalid("fdfd", "the ports' incident amplitudes are singular");
  std::vector<std::vector<Complex>> s(count, std::vector<Complex>(count));
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = 0; j < count; ++j) s[i][j] = (*y)[j][i];
  return s;
}

}  // namespace quarnelite::fdfd
