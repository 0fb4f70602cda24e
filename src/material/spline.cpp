#include "material/spline.hpp"

#include <algorithm>

#include "panic.hpp"

namespace quarnelite::material {

Spline Spline::natural(std::vector<double> x, std::vector<double> y) {
  const std::size_t n = x.size();
  expect(n >= 2 && y.size() == n, "a spline needs at least two knots and one value per knot");
  std::vector<double> m(n, 0.0);
  if (n >= 3) {
    // Row i (1..n-2) of the tridiagonal system: sub, diag, super and rhs.
    // After elimination diag[i] and rhs[i] hold the reduced row.
    std::vector<double> diag(n, 0.0), rhs(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double h0 = x[i] - x[i - 1];
      const double h1 = x[i + 1] - x[i];
      diag[i] = (h0 + h1) / 3.0;
      rhs[i] = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
    }
    for (std::size_t i = 2; i + 1 < n; ++i) {
      const double sub = (x[i] - x[i - 1]) / 6.0;
      const double super_prev = (x[i] - x[i - 1]) / 6.0;  // h_{i-1}/6 of row i-1
      const double w = sub / diag[i - 1];
      diag[i] -= w * super_prev;
      rhs[i] -= w * rhs[i - 1];
    }
    m[n - 2] = rhs[n - 2] / diag[n - 2];
    for (std::size_t i = n - 2; i-- > 1;) {
      const double super = (x[i + 1] - x[i]) / 6.0;
      m[i] = (rhs[i] - super * m[i + 1]) / diag[i];
    }
  }
  return Spline(std::move(x), std::move(y), std::move(m));
}

std::pair<double, double> Spline::eval(double at) const noexcept {
  const std::size_t n = x_.size();
  // p = number of knots with x_i <= at; NaN compares false, so p = 0.
  const auto p = static_cast<std::size_t>(
      std::partition_point(x_.begin(), x_.end(), [at](double knot) { return knot <= at; }) - x_.begin());
  const std::size_t j = p == 0 ? 0 : (p >= n ? n - 2 : p - 1);
  const double h = x_[j + 1] - x_[j];
  const double A = (x_[j + 1] - at) / h;
  const double B = (at - x_[j]) / h;
  const double value =
      A * y_[j] + B * y_[j + 1] + ((A * A * A - A) * second_[j] + (B * B * B - B) * second_[j + 1]) * (h * h) / 6.0;
  const double slope = (y_[j + 1] - y_[j]) / h +
                       ((1.0 - 3.0 * (A * A)) * second_[j] + (3.0 * (B * B) - 1.0) * second_[j + 1]) * h / 6.0;
  return {value, slope};
}

}  // namespace quarnelite::material
