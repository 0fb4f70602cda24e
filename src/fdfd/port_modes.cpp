// Solver2d::port_modes_within: the guided modes of one grid column.
#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "eigen/krylov_schur.hpp"
#include "fdfd/solver2d.hpp"
#include "fdfd/stretch.hpp"
#include "numeric/complex_asin.hpp"
#include "numeric/complex_sqrt.hpp"
#include "pool/stop.hpp"

namespace quarnelite::fdfd {
namespace {

Status check_port(const Grid2d& g, const Boundaries2d& b, std::size_t c, std::size_t lo, std::size_t hi) {
  // lo >= hi is tested before hi - lo so the subtraction cannot wrap; lo = 5, hi = 7 gives only 2
  // rows and is rejected.
  if (hi > g.ny || lo >= hi || hi - lo < 3)
    return error::invalid("fdfd port", fmt::format("the window, rows {} to {}, must have 3 rows or more on the grid's {}",
                                                   lo, hi, g.ny));
  if (b.y.is_bloch()) return error::invalid("fdfd port", "a port needs PMLs or walls along y, not Bloch-periodic sides");
  // Without an x PML both widths stay 0, so the column only needs to sit 2 cells from the left end
  // and 3 from the right.
  AxisBoundary::Pml x_pml{0, 0};
  if (const auto* p = std::get_if<AxisBoundary::Pml>(&b.x.kind)) x_pml = *p;
  // a + 2 <= c and c + b + 3 <= nx, written so that no sum can wrap.
  if (c < x_pml.lo + 2 || c >= g.nx || g.nx - c < x_pml.hi + 3)
    return error::invalid("fdfd port", fmt::format("column {} must be two cells clear of the PMLs ({} and {} cells) and "
                                                   "the ends of {} columns",
                                                   c, x_pml.lo, x_pml.hi, g.nx));
  return {};
}

}  // namespace

Result<std::vector<ports::PortMode>> Solver2d::port_modes_within(std::size_t c, std::size_t lo, std::size_t hi,
                                                                 std::size_t count) const {
  return pool::unstopped(port_modes_until(c, lo, hi, count, pool::never_stop()));
}

Result<std::optional<std::vector<ports::PortMode>>> Solver2d::port_modes_until(std::size_t c, std::size_t lo,
                                                                               std::size_t hi, std::size_t count,
                                                                               const std::function<bool()>& stop) const {
  const Grid2d& g = grid_;
  if (auto ok = check_port(g, boundaries_, c, lo, hi); !ok) return std::unexpected(ok.error());
  const std::size_t nx = g.nx, ny = g.ny;
  std::vector<Complex> column_eps(ny, 1.0);
  // For H along z, eps is read on the x faces (nx + 1 per row); face c + 1 lies between cells c
  // and c + 1.
  if (h_along_z_)
    for (std::size_t j = 0; j < ny; ++j) column_eps[j] = eps_.x_faces[j * (nx + 1) + c + 1];

  const Stretch sy(boundaries_.y, ny, g.dy, g.y0, k0_, boundaries_);
  const auto centre = [&](std::size_t j) { return g.y0 + (static_cast<double>(j) + 0.5) * g.dy; };
  const double dy2 = g.dy * g.dy;
  std::vector<eigen::Triplet> triplets;
  // At most three entries per window row: lower neighbour, upper neighbour and diagonal.
  triplets.reserve(3 * (hi - lo));
  // Starting at 1 keeps the target at k0^2 or above, even in a window where all eps are below 1.
  double eps_max = 1.0;
  for (std::size_t row = lo; row < hi; ++row) {
    const std::size_t q = row - lo;
    const Complex multiplier = h_along_z_ ? column_eps[row] : Complex(1.0);
    // For H along z, eps enters through the face weights and the multiplier, so the diagonal's
    // k0^2 carries no eps; otherwise the cell's eps scales k0^2.
    const Complex base = h_along_z_ ? Complex(k0_ * k0_) : k0_ * k0_ * eps_.cells[row * nx + c];
    const double eps_here = h_along_z_ ? column_eps[row].real() : eps_.cells[row * nx + c].real();
    if (eps_here > eps_max) eps_max = eps_here;  // NaN leaves it unchanged
    const Complex s_c = sy.at(centre(row));
    const Complex f_lower = h_along_z_ ? 1.0 / eps_.y_faces[row * nx + c] : Complex(1.0);
    const Complex f_upper = h_along_z_ ? 1.0 / eps_.y_faces[(row + 1) * nx + c] : Complex(1.0);
    // Each neighbour weight is a stretched second difference, 1 / (s at the centre * s at the face
    // * dy^2), times 1/eps of that face for H along z.
    const Complex w_lower = f_lower / (s_c * sy.at(g.y0 + static_cast<double>(row) * g.dy) * dy2);
    const Complex w_upper = f_upper / (s_c * sy.at(g.y0 + static_cast<double>(row + 1) * g.dy) * dy2);
    // The edge rows drop the neighbour outside the window but still subtract its weight on the
    // diagonal, so the field is held at zero just outside the window.
    if (row > lo) triplets.push_back({q, q - 1, multiplier * w_lower});
    if (row + 1 < hi) triplets.push_back({q, q + 1, multiplier * w_upper});
    triplets.push_back({q, q, multiplier * (base - w_lower - w_upper)});
  }
  // krylov_schur receives the window size, k0^2 times the largest real eps as the target, and a
  // tolerance of 1e-10.
  auto found =
      eigen::krylov_schur(hi - lo, triplets, count, std::nullopt, Complex(k0_ * k0_ * eps_max, 0.0), 1e-10, stop);
  if (!found) return std::unexpected(found.error());
  // The search was stopped; no modes are returned.
  if (!*found) return std::nullopt;

  std::vector<Complex> weights(ny, 0.0);
  // Rows outside the window keep weight 0, so they add nothing to the norms and projections.
  for (std::size_t j = lo; j < hi; ++j) weights[j] = sy.at(centre(j)) / column_eps[j];
  std::vector<ports::PortMode> modes;
  for (const eigen::Pair& pair : (*found)->pairs) {
    Complex beta = numeric::principal_sqrt(pair.value);
    // The root with a non-negative real part is taken; an eigenvalue of 4 gives beta = 2.
    if (beta.real() < 0) beta = -beta;
    // Grid correction: dx = 0.1 and beta = 2 give beta_d = 20 asin(0.1) ≈ 2.0033.
    const Complex beta_d = (2.0 / g.dx) * numeric::principal_asin(g.dx * beta / 2.0);
    std::vector<Complex> profile(ny, 0.0);
    std::copy(pair.vector.begin(), pair.vector.end(), profile.begin() + static_cast<std::ptrdiff_t>(lo));
    Complex m = 0.0;
    // Squares without conjugation give a complex m, and dividing by its principal root makes sum
    // weights * profile^2 equal 1.
    for (std::size_t j = 0; j < ny; ++j) m += weights[j] * (profile[j] * profile[j]);
    const Complex root = numeric::principal_sqrt(m);
    for (Complex& p : profile) p = p / root;
    std::size_t largest = 0;
    double largest_modulus = -1.0;
    for (std::size_t j = 0; j < ny; ++j) {
      const double modulus = std::abs(profile[j]);
      // Using >= picks the last of equal maxima, so the sign choice below is the same on every
      // run.
      if (modulus >= largest_modulus) {
        largest_modulus = modulus;
        largest = j;
      }
    }
    if (profile[largest].real() < 0)
      for (Complex& p : profile) p = -p;
    modes.push_back({std::move(profile), weights, column_eps, c, k0_, g.dx, beta_d, h_along_z_});
  }
  // Sorts by decreasing Re(beta), and strong_order gives NaN a fixed place so the comparator stays
  // a valid ordering; stable_sort keeps the solver's order among ties.
  std::stable_sort(modes.begin(), modes.end(), [](const ports::PortMode& a, const ports::PortMode& b) {
    return std::strong_order(a.beta.real(), b.beta.real()) > 0;
  });
  return modes;
}

}  // namespace quarnelite::fdfd
