#pragma once
// The natural cubic spline through sampled values, used by tabulated models.
#include <utility>
#include <vector>

namespace quarnelite::material {

// A natural cubic spline: knots x (strictly increasing), values y and the
// second derivatives `second` at the knots, fixed when it is made.
class Spline {
 public:
  // Takes ownership of both lists. The caller guarantees equal lengths, at
  // least two knots and strictly increasing knots (check_samples does).
  // The end second derivatives are zero; with two knots the spline is the
  // straight line through them. For N >= 3 knots, with h_i = x_{i+1} - x_i,
  // the interior m_1..m_{N-2} solve
  //   h_{i-1}/6 m_{i-1} + (h_{i-1} + h_i)/3 m_i + h_i/6 m_{i+1}
  //     = (y_{i+1} - y_i)/h_i - (y_i - y_{i-1})/h_{i-1}
  // by forward elimination without pivoting (the system is diagonally
  // dominant) and back substitution. O(N) time.
  static Spline natural(std::vector<double> x, std::vector<double> y);

  // (value, slope) at x. The interval is found by binary search; a knot value
  // starts its interval, points outside the knots (and NaN, which counts as
  // below every knot) are extrapolated with the end interval's cubic.
  // Allocates nothing; O(log N).
  std::pair<double, double> eval(double x) const noexcept;

  const std::vector<double>& x() const noexcept { return x_; }
  const std::vector<double>& y() const noexcept { return y_; }
  const std::vector<double>& second() const noexcept { return second_; }
  double first_knot() const noexcept { return x_.front(); }
  double last_knot() const noexcept { return x_.back(); }

  bool operator==(const Spline&) const = default;

 private:
  Spline(std::vector<double> x, std::vector<double> y, std::vector<double> second)
      : x_(std::move(x)), y_(std::move(y)), second_(std::move(second)) {}
  std::vector<double> x_;
  std::vector<double> y_;
  std::vector<double> second_;
};

// A sampled curve (the extinction coefficient against wavelength) is
// evaluated exactly like a spline.
using Curve = Spline;

}  // namespace quarnelite::material
