/*
 * Places nodes along one axis in two passes: the box ends, the fixed points inside (a, b) and b
 * are gathered, sorted and thinned into targets, then each gap between targets is walked with the
 * spacing rule and its short last step merged.
 */
#include "mode/vector/graded_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "format/number.hpp"
#include "panic.hpp"

namespace quarnelite::mode::vector {
namespace {

constexpr double kSame = 1e-12;

}  // namespace

std::vector<double> graded_nodes(double a, double b, std::span<const double> fixed, double box_low,
                                 double box_high, double h, double growth, double maximum) {
  if (!(std::isfinite(a) && std::isfinite(b) && a < b))
    panic("graded_nodes needs finite ends a < b, got " + format::shortest(a) + " and " + format::shortest(b));
  if (!(std::isfinite(h) && h > 0.0 && std::isfinite(growth) && growth >= 0.0))
    panic("graded_nodes needs a positive, finite spacing h and a finite growth of at least 0, got h = " +
          format::shortest(h) + " and growth = " + format::shortest(growth));
  if (std::isnan(maximum) || std::isnan(box_low) || std::isnan(box_high) ||
      std::ranges::any_of(fixed, [](double p) { return std::isnan(p); }))
    panic("graded_nodes needs a maximum, a box and fixed points that are numbers");

  std::vector<double> candidates;
  for (const double p : {box_low, box_high}) if (p > a && p < b) candidates.push_back(p);
  for (const double p : fixed) if (p > a && p < b) candidates.push_back(p);
  candidates.push_back(b);
  std::ranges::stable_sort(candidates, [](double l, double r) { return std::strong_order(l, r) < 0; });
  std::vector<double> targets;
  for (const double p : candidates)
    if (targets.empty() || !(p - targets.back() < kSame)) targets.push_back(p);

  // The cap is never below h, so a small or negative maximum cannot cut the step under h.
  const double cap = std::max(maximum, h);
  auto spacing = [&](double x) {
    const double d = x < box_low ? box_low - x : (x > box_high ? x - box_high : 0.0);
    return std::min(h + growth * d, cap);
  };

  std::vector<double> nodes{a};
  std::vector<double> segment;
  for (const double p : targets) {
    segment.assign(1, nodes.back());
    // Ends within kSame of p; each step is clipped so the last one lands on p exactly.
    while (segment.back() < p - kSame) {
      const double last = segment.back();
      const double next = std::min(last + spacing(last), p);
      if (!(next > last))
        panic("graded_nodes: a step of " + format::shortest(spacing(last)) + " um at " + format::shortest(last) +
              " um is below the spacing of doubles there and never advances");
      segment.push_back(next);
    }
    if (segment.size() >= 3) {
      double& f = segment[segment.size() - 2];
      const double g = segment[segment.size() - 3];
      // Example: g = 0, f = 1, p = 1.2 with spacing(f) = 1 gives 0.5 > 0.2, so f moves to 0.6 and
      // the two steps become 0.6 each.
      if (spacing(f) * 0.5 > p - f) f = (g + p) * 0.5;
    }
    // segment[0] is the previous node, already in the list.
    nodes.insert(nodes.end(), segment.begin() + 1, segment.end());
  }
  return nodes;
}

}  // namespace quarnelite::mode::vector
