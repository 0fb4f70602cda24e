#include "geometry/superellipse.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "format/number.hpp"
#include "geometry/frame.hpp"
#include "numeric/constants.hpp"
#include "panic.hpp"
#include "units/units.hpp"

namespace quarnelite::geometry::primitives {
namespace {

using region::Location;

using numeric::two_pi;

// Gamma(z) by the Lanczos approximation, g = 7, nine coefficients.
double lanczos_gamma(double z) {
  static constexpr double c[9] = {0.9999999999998099,     676.5203681218851,     -1259.1392167224028,
                                  771.3234287776531,      -176.6150291621406,    12.507343278686905,
                                  -0.13857109526572012,   9.984369578019572e-06, 1.5056327351493116e-07};
  const double zp = z - 1.0;
  double sum = c[0];
  for (int k = 1; k <= 8; ++k) sum += c[k] / (zp + k);
  const double tau = zp + 7.5;
  return 2.5066282746310002 * std::pow(tau, zp + 0.5) * std::exp(-tau) * sum;
}

double sgn(double v) noexcept { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }

struct Curve {
  double a, b, n;
  Point at(double t) const noexcept {
    const double c = std::cos(t), s = std::sin(t);
    return {a * sgn(c) * std::pow(std::fabs(c), 2.0 / n), b * sgn(s) * std::pow(std::fabs(s), 2.0 / n)};
  }
  // The unit outward normal at a curve point, or (1, 0) where it vanishes.
  Point normal(Point q) const noexcept {
    const double nx = sgn(q.x) * std::pow(std::fabs(q.x / a), n - 1.0) / a;
    const double ny = sgn(q.y) * std::pow(std::fabs(q.y / b), n - 1.0) / b;
    const double len = std::hypot(nx, ny);
    if (len == 0.0) return {1.0, 0.0};
    return {nx / len, ny / len};
  }
  double level(Point l) const noexcept { return std::pow(std::fabs(l.x / a), n) + std::pow(std::fabs(l.y / b), n); }
};

using frame::local;
using frame::to_plane;

double cross(Point u, Point v) noexcept { return u.x * v.y - u.y * v.x; }

// The intervals an attempt accepts, in increasing angle: start angles with
// the signed chord deviations of their intervals.
struct Accepted {
  std::vector<double> angles;
  std::vector<double> deviations;
};

// Step 1, subdivision: 64 equal intervals of [0, 2 pi], each split at its
// middle until its chord deviation is at most `limit` or it is 40 levels
// deep. A deviation that is not finite (a curve of no size, or one with a
// NaN or overflowing parameter) ends its interval's subdivision: splitting
// would never make it smaller, only fill memory.
Accepted subdivide(const Curve& curve, double limit) {
  struct Interval {
    double t0, t1;
    int depth;
  };
  Accepted accepted;
  std::vector<Interval> stack;
  for (int i = 63; i >= 0; --i) stack.push_back({i * two_pi / 64, (i + 1) * two_pi / 64, 0});
  while (!stack.empty()) {
    const Interval iv = stack.back();
    stack.pop_back();
    const Point p0 = curve.at(iv.t0), p1 = curve.at(iv.t1);
    const double dx = p1.x - p0.x, dy = p1.y - p0.y, L = std::hypot(dx, dy);
    double deviation = 0.0;
    for (int j = 1; j <= 7; ++j) {
      const Point pj = curve.at(iv.t0 + j * (iv.t1 - iv.t0) / 8);
      const double dev = ((pj.x - p0.x) * dy - (pj.y - p0.y) * dx) / L;
      if (j == 1 || std::fabs(dev) > std::fabs(deviation)) deviation = dev;
    }
    if (iv.depth >= 40 || std::fabs(deviation) <= limit || !std::isfinite(deviation)) {
      accepted.angles.push_back(iv.t0);
      accepted.deviations.push_back(deviation);
      continue;
    }
    const double tm = (iv.t0 + iv.t1) * 0.5;
    stack.push_back({tm, iv.t1, iv.depth + 1});
    stack.push_back({iv.t0, tm, iv.depth + 1});
  }
  return accepted;
}

// Step 2: the curve points P at the accepted angles and their offsets Q,
// the mean of the deviations of the two intervals that meet at P along the
// outward normal.
struct Offsets {
  std::vector<Point> P, Q;
};

Offsets offsets(const Curve& curve, const Accepted& accepted) {
  const std::size_t m = accepted.angles.size();
  Offsets out{std::vector<Point>(m), std::vector<Point>(m)};
  for (std::size_t i = 0; i < m; ++i) {
    out.P[i] = curve.at(accepted.angles[i]);
    const double offset = 0.5 * (accepted.deviations[i] + accepted.deviations[i == 0 ? m - 1 : i - 1]);
    const Point n = curve.normal(out.P[i]);
    out.Q[i] = {offset * n.x, offset * n.y};
  }
  return out;
}

// Step 3, area balance: the s for which the polygon P + s Q has the area
// `exact`. Its area is A0 + B s + C s^2; of two roots the one nearer 2/3.
double balance(const Offsets& o, double exact) {
  const std::size_t m = o.P.size();
  double A0 = 0.0, B = 0.0, C = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = i + 1 == m ? 0 : i + 1;
    A0 += cross(o.P[i], o.P[j]);
    B += cross(o.P[i], o.Q[j]) + cross(o.Q[i], o.P[j]);
    C += cross(o.Q[i], o.Q[j]);
  }
  A0 *= 0.5, B *= 0.5, C *= 0.5;
  const double D = exact - A0;
  if (std::fabs(B) <= std::numeric_limits<double>::min()) return 0.0;
  if (std::fabs(C) <= 1e-300) return D / B;
  const double root = std::sqrt(std::max(0.0, B * B + 4.0 * C * D));
  const double plus = (-B + root) / (2.0 * C), minus = (-B - root) / (2.0 * C);
  constexpr double target = 0.6666666666666666;
  return std::fabs(minus - target) < std::fabs(plus - target) ? minus : plus;
}

// Step 4: the vertices V = P + s Q, in the local frame.
std::vector<Point> displaced(const Offsets& o, double s) {
  std::vector<Point> V(o.P.size());
  for (std::size_t i = 0; i < V.size(); ++i) V[i] = {o.P[i].x + s * o.Q[i].x, o.P[i].y + s * o.Q[i].y};
  return V;
}

// Step 5, measured error: the greatest distance (NaN ignored) of seven curve
// points per interval from the edge that stands for it.
double measured_error(const Curve& curve, const std::vector<double>& angles, const std::vector<Point>& V) {
  const std::size_t m = V.size();
  double error = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = i + 1 == m ? 0 : i + 1;
    const double t0 = angles[i], t1 = j == 0 ? two_pi : angles[j];
    const boundary::Piece edge = boundary::Piece::segment(V[i], V[j]);
    for (int k = 1; k <= 7; ++k) {
      const Point c = curve.at(t0 + k * (t1 - t0) / 8);
      error = std::fmax(error, edge.nearest(c.x, c.y).distance);
    }
  }
  return error;
}

}  // namespace

Superellipse::Superellipse(const Superellipse& other)
    : region::Region(other), centre(other.centre), axis(other.axis), a(other.a), b(other.b),
      exponent(other.exponent) {
  if (other.fine_ready_.load(std::memory_order_acquire)) {
    fine_ = other.fine_;
    fine_ready_.store(true, std::memory_order_release);
  }
}

Superellipse& Superellipse::operator=(const Superellipse& other) {
  if (this == &other) return *this;
  centre = other.centre;
  axis = other.axis;
  a = other.a;
  b = other.b;
  exponent = other.exponent;
  std::lock_guard lock(fine_mutex_);
  if (other.fine_ready_.load(std::memory_order_acquire)) {
    fine_ = other.fine_;
    fine_ready_.store(true, std::memory_order_release);
  } else {
    fine_.reset();
    fine_ready_.store(false, std::memory_order_release);
  }
  return *this;
}

Location Superellipse::locate(double x, double y) const {
  return region::by_total_order(Curve{a, b, exponent}.level(local(centre, axis, x, y)), 1.0);
}

bool Superellipse::contains(double x, double y) const { return locate(x, y) != Location::Outside; }

region::Distance Superellipse::distance(double x, double y) const {
  const Curve curve{a, b, exponent};
  const Point l = local(centre, axis, x, y);
  const auto d2 = [&](double t) {
    const Point p = curve.at(t);
    return (p.x - l.x) * (p.x - l.x) + (p.y - l.y) * (p.y - l.y);
  };
  constexpr double step = 0.01227184630308513;  // 2 pi / 512
  double best_t = 0.0, best = d2(0.0);
  for (int i = 1; i < 512; ++i) {
    const double t = i * step, v = d2(t);
    if (std::strong_order(v, best) < 0) best_t = t, best = v;
  }
  constexpr double ratio = 0.6180339887498949;
  double lo = best_t - step, hi = best_t + step;
  double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
  double f1 = d2(x1), f2 = d2(x2);
  for (int k = 0; k < 200 && hi - lo > (best_t + 1.0) * 1e-15; ++k) {
    if (f1 < f2) {
      hi = x2, x2 = x1, f2 = f1;
      x1 = hi - ratio * (hi - lo);
      f1 = d2(x1);
    } else {
      lo = x1, x1 = x2, f1 = f2;
      x2 = lo + ratio * (hi - lo);
      f2 = d2(x2);
    }
  }
  const Point q = curve.at((lo + hi) * 0.5);
  const Point Q = to_plane(centre, axis, q);
  return region::signed_distance({Q, std::hypot(x - Q.x, y - Q.y), frame::turn(axis, curve.normal(q))}, x, y,
                                 !contains(x, y));
}

Bounds Superellipse::bounds() const {
  const double n = exponent, m = n / (n - 1.0);
  const auto extent = [&](double p, double q) {
    const double M = std::fmax(p, q);
    if (n == 1.0 || M == 0.0) return M;
    return M * std::pow(std::pow(p / M, m) + std::pow(q / M, m), 1.0 / m);
  };
  const double hx = extent(std::fabs(a * axis.x), std::fabs(b * axis.y));
  const double hy = extent(std::fabs(a * axis.y), std::fabs(b * axis.x));
  return {centre.x - hx, centre.y - hy, centre.x + hx, centre.y + hy};
}

region::Outline Superellipse::polygons(double tolerance, double cell) const {
  double t = tolerance - cell * region::half_diagonal;
  const double finest = 1e-7 * std::fmax(a, b);
  if (!(t > 0.0) || !std::isfinite(t)) t = finest;
  auto flat = vertices(t);
  if (!flat) flat = vertices(finest);
  // Neither tolerance is positive: a = b = 0 or semi-axes that are not
  // numbers, a curve without an outline.
  if (!flat) flat = boundary::Flat{};
  std::vector<region::Group> groups;
  if (!flat->points.empty()) groups.push_back({std::move(flat->points), {}});
  return region::outline_of(std::move(groups), tolerance, cell, flat->error);
}

double Superellipse::area() const {
  const double g1 = lanczos_gamma(1.0 + 1.0 / exponent);
  return 4.0 * a * b * g1 * g1 / lanczos_gamma(1.0 + 2.0 / exponent);
}

std::optional<double> Superellipse::perimeter() const {
  const double n = exponent, k = std::exp2(-1.0 / n);
  const auto part = [n](double X, double Y, double Z) {
    return boundary::integrate([=](double u) {
      const double s = u * u * u * u * X / Y;
      const double slope = (Z / Y) * std::pow(s, n - 1.0) * std::pow(1.0 - std::pow(s, n), 1.0 / n - 1.0);
      return 4.0 * X * u * u * u * std::sqrt(1.0 + slope * slope);
    });
  };
  return 4.0 * (part(k * b, b, a) + part(k * a, a, b));
}

double Superellipse::fill(const Bounds& cell) const {
  const Bounds box = bounds();
  if (box.x0 > cell.x1 || box.x1 < cell.x0 || box.y0 > cell.y1 || box.y1 < cell.y0) return 0.0;
  if (box.x0 >= cell.x0 && cell.x1 >= box.x1 && box.y0 >= cell.y0 && cell.y1 >= box.y1) return area();
  const Polygon* polygon = fine();
  return polygon ? region::fill(*polygon, cell) : 0.0;
}

Result<boundary::Flat> Superellipse::vertices(double tolerance) const {
  if (!(tolerance > 0.0) || !std::isfinite(tolerance))
    return error::invalid("superellipse",
                          "the tolerance must be positive, got " + units::Length{tolerance}.message());
  const Curve curve{a, b, exponent};
  const double exact = area();
  // Step 7: attempts at f = 0.75, 0.375, ... until the error meets the
  // tolerance or f falls below 0.001 (eleven attempts at most).
  for (double f = 0.75;; f *= 0.5) {
    const Accepted accepted = subdivide(curve, f * tolerance);
    // A deviation that is not finite: the curve has no outline to draw.
    if (!std::ranges::all_of(accepted.deviations, [](double d) { return std::isfinite(d); })) return boundary::Flat{};
    const Offsets o = offsets(curve, accepted);
    const std::vector<Point> V = displaced(o, balance(o, exact));
    const double error = measured_error(curve, accepted.angles, V);
    if (f < 0.001 || error <= tolerance) {
      // Step 6: the vertices turned into the plane.
      boundary::Flat flat;
      flat.points.resize(V.size());
      for (std::size_t i = 0; i < V.size(); ++i) flat.points[i] = to_plane(centre, axis, V[i]);
      flat.error = error;
      return flat;
    }
  }
}

const Polygon* Superellipse::fine() const {
  if (!fine_ready_.load(std::memory_order_acquire)) {
    std::lock_guard lock(fine_mutex_);
    if (!fine_ready_.load(std::memory_order_relaxed)) {
      // A tolerance that is not positive (a = b = 0, or not numbers) or no
      // vertices: the curve has no outline, and the cell stays empty.
      auto flat = vertices(1e-7 * std::fmax(a, b));
      if (flat && !flat->points.empty()) {
        auto polygon = Polygon::make(std::move(flat->points));
        if (!polygon) panic("a superellipse's polygon is a polygon");
        fine_ = std::make_shared<const Polygon>(std::move(*polygon));
      }
      fine_ready_.store(true, std::memory_order_release);
    }
  }
  return fine_.get();
}

}  // namespace quarnelite::geometry::primitives
