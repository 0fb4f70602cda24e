/*
 * Geometry of boundary pieces: evaluation and nearest points of segments and elliptic arcs,
 * flattening of arcs into polygons, and a fixed quadrature. `polygon` walks a loop and sends each
 * arc to `flatten`. `flatten` picks a segment count by testing the closed or open error model on a
 * unit circle against tolerance / max radius, then places points with `arc_point` at a radius
 * factor that keeps the enclosed area. `Piece::nearest` works in the arc's local frame and, for
 * unequal radii, calls `ellipse_nearest`. `integrate` builds its Gauss-Legendre nodes once, on
 * first use.
 */
#include "geometry/boundary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "format/number.hpp"
#include "geometry/frame.hpp"
#include "numeric/constants.hpp"
#include "numeric/saturate.hpp"

namespace quarnelite::geometry::boundary {
namespace {

using numeric::pi;
using numeric::two_pi;

// Float to count: truncation toward zero, 0 for NaN and negatives, the
// greatest count beyond it.
std::size_t to_count(double x) noexcept {
  // The negated test also sends NaN to 0.
  if (!(x > 0.0)) return 0;
  // Values are capped before the cast, so the cast only sees counts up to max_segments.
  if (x >= static_cast<double>(max_segments)) return max_segments;
  return numeric::saturating_cast<std::size_t>(x);
}

// Relative error of n segments on a unit circle in the parameter angle.
double closed_error(double sweep, std::size_t n) noexcept {
  // Points at radius rho = sqrt(h / sin h) make each chord triangle's area, rho^2 sin h / 2, equal
  // the sector's h / 2. The error is the larger of two gaps: a vertex sitting outside the circle
  // (rho - 1) and a chord midpoint sitting inside it (rho cos(h/2)). For n = 4 on a full turn, rho
  // is about 1.2533, giving errors 0.2533 and 0.1138.
  const double h = sweep / static_cast<double>(n);
  const double rho = std::sqrt(h / std::sin(h));
  return std::fmax(rho - 1.0, 1.0 - rho * std::cos(h * 0.5));
}

// Both end points stay on the unit circle and the n - 1 inner points sit at rho. Equating the
// polygon's area, sin h (rho + (n - 2) rho^2 / 2), to the sector's sweep / 2 gives this
// quadratic's positive root. With n = 2 the equation is linear: for a half turn, rho = pi/2.
double open_factor(double sweep, std::size_t n) noexcept {
  const double h = sweep / static_cast<double>(n);
  if (n == 2) return sweep / (2.0 * std::sin(h));
  const double m = static_cast<double>(n - 2);
  return (std::sqrt(1.0 + m * sweep / std::sin(h)) - 1.0) / m;
}

double open_error(double sweep, std::size_t n) noexcept {
  const double h = sweep / static_cast<double>(n);
  const double rho = open_factor(sweep, n);
  // `d` is the length of the end chord, from the unit-radius end point to the first inner point,
  // by the law of cosines.
  const double d = std::sqrt(rho * rho + 1.0 - 2.0 * rho * std::cos(h));
  const double p = (1.0 - rho * std::cos(h)) / d;
  // `p` is where the centre's perpendicular foot falls along that chord. If the foot lies on the
  // chord, the chord's closest approach to the centre is rho sin h / d; otherwise it is the nearer
  // end point.
  const double end_least = (0.0 <= p && p <= d) ? rho * std::sin(h) / d : std::min(rho, 1.0);
  // Only with n >= 3 is there a chord joining two inner points.
  const double inner = n >= 3 ? 1.0 - rho * std::cos(h * 0.5) : 0.0;
  return std::fmax(std::fmax(rho - 1.0, 1.0 - end_least), inner);
}

Point arc_point(const Piece::Arc& a, double t, double factor) noexcept {
  // `factor` scales both radii, so a factor of 1 lies on the arc.
  return frame::to_plane(a.centre, a.axis, {factor * a.radii.x * std::cos(t), factor * a.radii.y * std::sin(t)});
}

// The 20-point Gauss-Legendre rule on [-1, 1]: its ten positive nodes and
// their weights, by Newton's method on P20 in long double.
struct GaussLegendre {
  std::array<double, 10> nodes{};
  std::array<double, 10> weights{};
  GaussLegendre() {
    constexpr int n = 20;
    // P20(x) and its derivative, by Bonnet's recurrence.
    const auto legendre = [](long double x) {
      long double p0 = 1.0L, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const long double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      return std::pair{p1, n * (x * p1 - p0) / (x * x - 1.0L)};
    };
    for (int i = 0; i < 10; ++i) {
      // Starting guesses for the ten largest roots. With i < 10 the angles stay below pi/2, so
      // every node is positive.
      long double x = std::cos(static_cast<long double>(pi) * (i + 0.75L) / (n + 0.5L));
      for (int it = 0; it < 100; ++it) {
        const auto [p, dp] = legendre(x);
        const long double dx = p / dp;
        x -= dx;
        // Newton's method stops once the step falls below 1e-19, or after 100 iterations.
        if (std::fabs(dx) < 1e-19L) break;
      }
      const long double dp = legendre(x).second;
      nodes[i] = static_cast<double>(x);
      // The Legendre weight 2 / ((1 - x^2) P20'(x)^2), computed at the converged node.
      weights[i] = static_cast<double>(2.0L / ((1.0L - x * x) * dp * dp));
    }
  }
};

}  // namespace

Point Piece::Arc::at(double t) const noexcept { return arc_point(*this, t, 1.0); }

double Piece::Arc::sweep() const noexcept { return std::fabs(end - start); }

Point Piece::first() const noexcept {
  if (const auto* s = std::get_if<Segment>(&kind)) return s->from;
  const auto& a = std::get<Arc>(kind);
  return a.at(a.start);
}

Point Piece::last() const noexcept {
  if (const auto* s = std::get_if<Segment>(&kind)) return s->to;
  const auto& a = std::get<Arc>(kind);
  return a.at(a.end);
}

Nearest Piece::nearest(double x, double y) const noexcept {
  if (const auto* s = std::get_if<Segment>(&kind)) {
    const Point a = s->from, b = s->to;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    Point q = a;
    Point normal{1.0, 0.0};
    // A zero-length segment returns `from` as its nearest point and the normal (1, 0).
    if (l2 > 0.0) {
      // tau is clamped to [0, 1] in two steps: below 0 through max, from 1 on by taking `b`.
      const double tau = std::max(0.0, ((x - a.x) * dx + (y - a.y) * dy) / l2);
      q = tau >= 1.0 ? b : Point{a.x + tau * dx, a.y + tau * dy};
      const double l = std::sqrt(l2);
      // (dy, -dx) points right of travel. For example, the segment (0,0) to (1,0) gets the normal
      // (0,-1).
      normal = {dy / l, -dx / l};
    }
    return {q, std::hypot(x - q.x, y - q.y), normal};
  }
  const Arc& a = std::get<Arc>(kind);
  const Point l = frame::local(a.centre, a.axis, x, y);
  double phi;
  if (a.radii.x == a.radii.y) {
    // The circle's centre has no angle of its own, so it is assigned `start`.
    phi = (l.x == 0.0 && l.y == 0.0) ? a.start : std::atan2(l.y, l.x);
  } else {
    const Point q = ellipse_nearest(a.radii.x, a.radii.y, l.x, l.y);
    // The nearest ellipse point in local coordinates is turned into a parameter angle by dividing
    // out the radii.
    phi = std::atan2(q.y / a.radii.y, q.x / a.radii.x);
  }
  double best_t = a.start;
  Point best = a.at(a.start);
  double best_d = std::hypot(x - best.x, y - best.y);
  {
    const Point e = a.at(a.end);
    const double d = std::hypot(x - e.x, y - e.y);
    // On a tie between the two ends, `start` is kept.
    if (best_d > d) best_t = a.end, best = e, best_d = d;
  }
  const double lo = std::min(a.start, a.end), hi = std::max(a.start, a.end);
  // Shifts phi by whole turns to the least value >= lo. For example, lo = 5 and phi = -1 give
  // ceil(0.955) = 1 and foot = 2pi - 1, about 5.283.
  const double foot = std::ceil((lo - phi) / two_pi) * two_pi + phi;
  if (foot <= hi) {
    const Point f = a.at(foot);
    const double d = std::hypot(x - f.x, y - f.y);
    // On a tie the interior foot wins over the end points.
    if (!(d > best_d)) best_t = foot, best = f, best_d = d;
  }
  // The gradient (cos t / rx, sin t / ry) is normal to the ellipse. Multiplying by sign() points
  // it right of travel: outward for counter-clockwise arcs.
  const double nx = a.sign() * std::cos(best_t) / a.radii.x;
  const double ny = a.sign() * std::sin(best_t) / a.radii.y;
  const double len = std::hypot(nx, ny);
  return {best, best_d, frame::turn(a.axis, {nx / len, ny / len})};
}

Point ellipse_nearest(double a, double b, double x, double y) noexcept {
  // Swaps the axes so that a >= b holds below.
  if (b > a) {
    const Point q = ellipse_nearest(b, a, y, x);
    return {q.y, q.x};
  }
  // The search runs in the first quadrant. The signs of x and y are restored at the end.
  const double ax = std::fabs(x), ay = std::fabs(y);
  Point q;
  if (ay == 0.0) {
    const double d = a * a - b * b;
    // On the major axis, a point with ax < (a^2 - b^2) / a is nearest to an off-axis point, whose
    // x is a^2 ax / (a^2 - b^2). Otherwise the vertex (a, 0) is nearest.
    if (d > a * ax) {
      const double px = a * a * ax / d;
      const double r = px / a;
      q = {px, b * std::sqrt(std::max(0.0, 1.0 - r * r))};
    } else {
      q = {a, 0.0};
    }
  } else if (ax == 0.0) {
    // On the minor axis with a >= b, the co-vertex (0, b) is nearest.
    q = {0.0, b};
  } else {
    const double z0 = ax / a, z1 = ay / b;
    const double g = z0 * z0 + z1 * z1 - 1.0;
    if (g == 0.0) {
      q = {ax, ay};
    } else {
      const double r = (a / b) * (a / b);
      double s0 = z1 - 1.0;
      // The bracket [s0, s1] for the root of G. The lower end is z1 - 1; the upper end is 0 for a
      // point inside the ellipse.
      double s1 = g < 0.0 ? 0.0 : std::sqrt((r * z0) * (r * z0) + z1 * z1) - 1.0;
      double s = 0.0;
      for (int i = 0; i < 1100; ++i) {
        s = (s0 + s1) * 0.5;
        // Halving stops once the midpoint equals an end, meaning no double lies strictly between
        // them.
        if (s == s0 || s == s1) break;
        const double u = r * z0 / (s + r), v = z1 / (s + 1.0);
        const double G = u * u + v * v - 1.0;
        if (G > 0.0) s0 = s;
        else if (G < 0.0) s1 = s;
        else break;
      }
      q = {r * ax / (s + r), ay / (s + 1.0)};
    }
  }
  // copysign also carries a negative zero input over to the result.
  return {std::copysign(q.x, x), std::copysign(q.y, y)};
}

Result<Flat> flatten(const Piece::Arc& arc, bool closed, double tolerance) {
  const double sweep = arc.sweep();
  std::size_t lo = 3;
  if (!closed) {
    // An open arc needs at least one segment per half turn plus one. For example, a sweep of 3.5pi
    // gives 3 half turns and a lower bound of 4.
    const double half_turns = std::floor(sweep / pi);
    if (!(half_turns < static_cast<double>(max_segments)) && !std::isnan(half_turns))
      return error::invalid("arc", "a sweep of " + format::shortest(sweep) +
                                       " rad is more than 1048576 half turns");
    lo = std::max<std::size_t>(2, to_count(half_turns) + 1);
  }
  const double R = std::fmax(arc.radii.x, arc.radii.y);
  // The error models are for the unit circle, so the tolerance is made relative to the larger
  // radius.
  const double t = tolerance / R;
  const auto e = [&](std::size_t n) { return closed ? closed_error(sweep, n) : open_error(sweep, n); };

  // The initial guess comes from the closed error, which is close to h^2 / 12 for small h. For
  // example, a full turn with t = 1e-4 gives ceil(2pi / 0.03464) = 182.
  std::size_t n = std::clamp(to_count(std::ceil(sweep / std::sqrt(12.0 * t))), lo, max_segments);
  while (n > lo && e(n - 1) <= t) --n;
  if (n != max_segments) {
    while (e(n) > t) {
      // Raises n by an eighth plus one, never beyond max_segments. For example, 16 becomes 19. The
      // loop ends at the cap even if the tolerance is still missed there.
      n = std::min(n + n / 8, max_segments - 1) + 1;
      if (n == max_segments) break;
    }
  }

  const double h = sweep / static_cast<double>(n);
  // Steps go in the arc's direction of travel, so an arc with end < start is walked backwards.
  const double s = arc.sign();
  Flat flat;
  flat.points.reserve(n);
  if (closed) {
    const double rho = std::sqrt(h / std::sin(h));
    for (std::size_t i = 0; i < n; ++i)
      flat.points.push_back(arc_point(arc, arc.start + static_cast<double>(i) * s * h, rho));
  } else {
    const double rho = open_factor(sweep, n);
    // The open start point is exact. P(end) is left to the following piece.
    flat.points.push_back(arc.at(arc.start));
    for (std::size_t i = 1; i < n; ++i)
      flat.points.push_back(arc_point(arc, arc.start + static_cast<double>(i) * s * h, rho));
  }
  // The relative error on the unit circle is scaled back to absolute units by R.
  flat.error = R * e(n);
  return flat;
}

Result<Flat> polygon(const Loop& loop, double tolerance) {
  if (loop.size() == 1) {
    // A lone arc whose sweep is within 1e-12 of a full turn counts as closed.
    if (const auto* a = std::get_if<Piece::Arc>(&loop[0].kind);
        a && std::fabs(a->sweep() - two_pi) < 1e-12)
      return flatten(*a, true, tolerance);
  }
  Flat flat;
  for (const Piece& piece : loop) {
    if (const auto* s = std::get_if<Piece::Segment>(&piece.kind)) {
      // Only `from` is added, because the segment's end is where the next piece begins.
      flat.points.push_back(s->from);
      continue;
    }
    auto arc = flatten(std::get<Piece::Arc>(piece.kind), false, tolerance);
    // The first arc that fails to flatten ends the loop with its error.
    if (!arc) return std::unexpected(std::move(arc.error()));
    flat.points.insert(flat.points.end(), arc->points.begin(), arc->points.end());
    flat.error = std::fmax(flat.error, arc->error);
  }
  return flat;
}

double integrate(const std::function<double(double)>& f) {
  // The static rule is built once, on the first call, and reused by every later call.
  static const GaussLegendre rule;
  double total = 0.0;
  for (int i = 0; i < 64; ++i) {
    // Each panel is centred at c and has half-width 1/128. For example, panel 0 is centred at
    // 0.0078125.
    const double c = (i + 0.5) / 64.0;
    double sum = 0.0;
    for (int j = 0; j < 10; ++j)
      sum += rule.weights[j] * (f(c + rule.nodes[j] / 128.0) + f(c - rule.nodes[j] / 128.0));
    // Panel weight: width 1/64 times half the sum of the weights over [-1, 1].
    total += (1.0 / 64.0) * 0.5 * sum;
  }
  return total;
}

}  // namespace quarnelite::geometry::boundary
