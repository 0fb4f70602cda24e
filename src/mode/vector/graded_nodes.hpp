#pragma once
// Nodes of one axis of a cross-section: every fixed point (material edges,
// layer interfaces) becomes a node, the spacing is h inside a box and grows
// linearly with the distance from the box outside it, up to a maximum.
#include <span>
#include <vector>

namespace quarnelite::mode::vector {

// Strictly increasing nodes from a to the last target (normally b).
// Targets: box_low, box_high and the fixed points strictly inside (a, b),
// then b; sorted by total order, each within 1e-12 of the previous kept one
// dropped. Between targets the step from x is
//   s(x) = min(h + growth d(x), max(maximum, h)),
// d the distance from [box_low, box_high] (0 inside), cut to reach each target
// exactly; a last step shorter than half the spacing is merged by moving the
// node before it halfway between its predecessor and the target.
// Preconditions (the caller's, a panic otherwise): a < b finite; h positive
// and finite; growth finite and >= 0; maximum, box and fixed points not NaN.
// Panics as well when a step is too small to advance in doubles (h below the
// spacing of doubles near the nodes), which would never end.
std::vector<double> graded_nodes(double a, double b, std::span<const double> fixed, double box_low,
                                 double box_high, double h, double growth, double maximum);

}  // namespace quarnelite::mode::vector
