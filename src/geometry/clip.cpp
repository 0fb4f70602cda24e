// Clipping a loop to a half-plane, and the exact area integral of a loop.
#include <algorithm>
#include <cmath>

#include "geometry/boundary.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::geometry::boundary {
namespace {

using numeric::two_pi;

// Axis 0 selects x and any other value selects y; every function below uses the same rule.
double coordinate(Point p, int axis) noexcept { return axis == 0 ? p.x : p.y; }

// Crossing parameters of a piece with the line coordinate(axis) == value,
// strictly inside (0, 1), ascending, without exact repeats.
void crossings(const Piece& piece, int axis, double value, std::vector<double>& taus) {
  taus.clear();
  // Keeps only parameters strictly inside (0, 1), so a piece's own ends never split it. The linear
  // find also drops the second root when a line only touches an arc, where both roots coincide.
  const auto add = [&](double tau) {
    if (tau > 0.0 && tau < 1.0 && std::find(taus.begin(), taus.end(), tau) == taus.end()) taus.push_back(tau);
  };
  if (const auto* s = std::get_if<Piece::Segment>(&piece.kind)) {
    const double a = coordinate(s->from, axis), b = coordinate(s->to, axis);
    // A segment parallel to the line (b == a) gets no crossing here, even when it lies on the
    // line; its whole fragment is then judged by its midpoint.
    if (b != a) add((value - a) / (b - a));
  } else {
    const auto& arc = std::get<Piece::Arc>(piece.kind);
    // The arc coordinate is treated as centre + A cos t + B sin t, the same form area_integral's
    // dy uses. Written as R cos(t - phase), the equation becomes cos(t - phase) = c, with roots
    // phase ± acos(c).
    const double A = axis == 0 ? arc.radii.x * arc.axis.x : arc.radii.x * arc.axis.y;
    const double B = axis == 0 ? -arc.radii.y * arc.axis.y : arc.radii.y * arc.axis.x;
    const double R = std::hypot(A, B);
    const double c = (value - coordinate(arc.centre, axis)) / R;
    // R == 0 makes c infinite or NaN, and |c| > 1 means the line misses the full ellipse; both
    // give no crossings.
    if (R != 0.0 && std::fabs(c) <= 1.0) {
      const double lo = std::min(arc.start, arc.end), hi = std::max(arc.start, arc.end);
      const double phase = std::atan2(B, A), turn = std::acos(c);
      for (const double root : {phase + turn, phase - turn}) {
        // Starts at the smallest copy root + k 2pi that is at least lo and steps by whole turns
        // below hi, so an arc of more than one turn yields one crossing per turn. theta == lo is
        // skipped because it is an end of the arc.
        for (double theta = std::ceil((lo - root) / two_pi) * two_pi + root; theta < hi;) {
          // Dividing by the signed sweep also maps a reversed arc (start > end) onto (0, 1): start
          // 0, end -pi and theta -pi/2 give tau 0.5.
          if (theta > lo) add((theta - arc.start) / (arc.end - arc.start));
          const double next = theta + two_pi;
          if (!(next > theta)) break;  // angles too large to step by whole turns
          theta = next;
        }
      }
    }
  }
  // The two root sequences are appended one after the other, so they are merged into ascending
  // order here.
  std::sort(taus.begin(), taus.end());
}

// The piece between parameters p0 < p1 of `piece` (1 meaning its end exactly).
Piece sub_piece(const Piece& piece, double p0, double p1) {
  if (const auto* s = std::get_if<Piece::Segment>(&piece.kind)) {
    const auto at = [&](double p) {
      // p == 1 returns the stored end, not from + 1 * (to - from), so the last fragment ends
      // bitwise at the piece's end, which the end != start tests in clip_into compare against.
      if (p == 1.0) return s->to;
      return Point{s->from.x + p * (s->to.x - s->from.x), s->from.y + p * (s->to.y - s->from.y)};
    };
    return Piece::segment(at(p0), at(p1));
  }
  Piece::Arc arc = std::get<Piece::Arc>(piece.kind);
  // As for segments, p == 1 keeps the stored end angle exactly.
  const auto at = [&](double p) { return p == 1.0 ? arc.end : arc.start + p * (arc.end - arc.start); };
  const double t0 = at(p0), t1 = at(p1);
  arc.start = t0;
  arc.end = t1;
  return Piece{arc};
}

// The coordinate of the point at parameter p of the piece.
double middle(const Piece& piece, double p, int axis) {
  if (const auto* s = std::get_if<Piece::Segment>(&piece.kind)) {
    if (p == 1.0) return coordinate(s->to, axis);
    return coordinate(s->from, axis) + p * (coordinate(s->to, axis) - coordinate(s->from, axis));
  }
  const auto& arc = std::get<Piece::Arc>(piece.kind);
  return coordinate(arc.at(p == 1.0 ? arc.end : arc.start + p * (arc.end - arc.start)), axis);
}

struct Fragment {
  Piece piece;
  bool inside;
};

}  // namespace

namespace {

// Reused between the four clips of one cell.
struct Scratch {
  std::vector<Fragment> fragments;
  std::vector<double> taus;
};

// The clipped loop into `out` (which must not be `loop`).
void clip_into(const Loop& loop, int axis, bool keep_greater, double value, Loop& out, Scratch& scratch) {
  auto& fragments = scratch.fragments;
  auto& taus = scratch.taus;
  fragments.clear();
  out.clear();
  const auto side = [&](double c) { return keep_greater ? c >= value : c <= value; };
  for (const Piece& piece : loop) {
    crossings(piece, axis, value, taus);
    if (taus.empty()) {
      // A piece with no crossing lies wholly on one side, so its midpoint decides; a piece lying
      // on the line is kept, because side() is inclusive.
      fragments.push_back({piece, side(middle(piece, 0.5, axis))});
      continue;
    }
    double p0 = 0.0;
    // The sentinel 1.0 makes the final sub-piece run to the piece's exact end; each sub-piece is
    // judged by its own midpoint, which lies strictly between two crossings.
    taus.push_back(1.0);
    for (const double p1 : taus) {
      if (p1 > p0) fragments.push_back({sub_piece(piece, p0, p1), side(middle(piece, (p0 + p1) * 0.5, axis))});
      p0 = p1;
    }
  }
  const std::size_t n = fragments.size();
  const auto kept = std::count_if(fragments.begin(), fragments.end(), [](const Fragment& f) { return f.inside; });
  // If every fragment is kept, the input is copied unchanged instead of being rebuilt. If none is
  // kept, out stays empty.
  if (static_cast<std::size_t>(kept) == n) {
    out.assign(loop.begin(), loop.end());
    return;
  }
  if (kept == 0) return;

  // Here at least one fragment is kept and one dropped, so some kept fragment follows a dropped
  // one and this scan stops within n steps; the walk then begins at the start of a kept run.
  std::size_t first = 0;
  while (!(fragments[first].inside && !fragments[(first + n - 1) % n].inside)) ++first;
  for (std::size_t k = 0; k < n; ++k) {
    const Fragment& f = fragments[(first + k) % n];
    if (!f.inside) continue;
    // Between kept runs, the removed part is replaced by a straight segment from the previous end
    // to the next start, both on the clip line; pieces that already meet exactly get no joint.
    if (!out.empty()) {
      const Point end = out.back().last(), start = f.piece.first();
      if (end != start) out.push_back(Piece::segment(end, start));
    }
    out.push_back(f.piece);
  }
  // Closes the loop from the last kept end back to the first kept start.
  const Point end = out.back().last(), start = out.front().first();
  if (end != start) out.push_back(Piece::segment(end, start));
}

}  // namespace

Loop clip(const Loop& loop, int axis, bool keep_greater, double value) {
  Loop out;
  Scratch scratch;
  clip_into(loop, axis, keep_greater, value, out, scratch);
  return out;
}

// Clips to x >= x0, x <= x1, y >= y0 and y <= y1 in turn, alternating between a and b because
// clip_into must not write into its own input. The extra 8 reserved pieces give room for joining
// segments without regrowth.
double clipped_area(const Loop& loop, const Bounds& cell) {
  Loop a, b;
  a.reserve(loop.size() + 8);
  b.reserve(loop.size() + 8);
  Scratch scratch;
  clip_into(loop, 0, true, cell.x0, a, scratch);
  clip_into(a, 0, false, cell.x1, b, scratch);
  clip_into(b, 1, true, cell.y0, a, scratch);
  clip_into(a, 1, false, cell.y1, b, scratch);
  return area_integral(b);
}

// Sums the line integral of x dy over each piece (Green's theorem); for a closed loop this is the
// signed enclosed area, positive counter-clockwise.
double area_integral(const Loop& loop) noexcept {
  double sum = 0.0;
  for (const Piece& piece : loop) {
    if (const auto* s = std::get_if<Piece::Segment>(&piece.kind)) {
      // The trapezoid rule is exact for a segment. For the unit square traversed
      // counter-clockwise, only (1,0)->(1,1) contributes: 1 * (1 + 1) / 2 = 1.
      sum += (s->to.y - s->from.y) * (s->from.x + s->to.x) * 0.5;
      continue;
    }
    const auto& a = std::get<Piece::Arc>(piece.kind);
    const double rx = a.radii.x, ry = a.radii.y, ux = a.axis.x, uy = a.axis.y;
    const double t0 = a.start, t1 = a.end;
    const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
    // With x = cx + rx ux cos t - ry uy sin t, the integrand x dy expands into cx dy plus cos^2,
    // sin^2 and sin cos terms; dy is the change in the y offset between the two ends.
    const double dy = (rx * uy * c1 + ry * ux * s1) - (rx * uy * c0 + ry * ux * s0);
    // integral of cos^2 and sin^2 from t0 to t1; sin 2t = 2 sin t cos t
    const double half = (t1 - t0) * 0.5;
    const double quarter = (s1 * c1 - s0 * c0) * 0.5;
    const double cos2 = half + quarter, sin2 = half - quarter;
    // The sin cos term integrates to (s1^2 - s0^2) / 2. A circle of radius r about the origin,
    // with axis (1, 0), from 0 to 2 pi leaves r^2 cos2 = pi r^2.
    sum += a.centre.x * dy + rx * ry * ux * ux * cos2 + rx * ry * uy * uy * sin2 -
           (rx * rx + ry * ry) * ux * uy * (s1 * s1 - s0 * s0) * 0.5;
  }
  return sum;
}

}  // namespace quarnelite::geometry::boundary
