#pragma once
// Quadrature rules for (1/2 pi i) of a contour integral over a closed curve of
// the complex plane: sum_k w_k f(z_k).
#include <complex>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::eigen::contour {

struct Quadrature {
  std::vector<std::complex<double>> nodes;    // z_k in the order of the curve's parameter
  std::vector<std::complex<double>> weights;  // w_k, same length
  // The curve is symmetric about the real axis: node and weight M-1-k are the
  // exact conjugates of node and weight k (M even).
  bool symmetric = false;

  // A curve t -> (z(t), dz/dt) for t in [0, 2 pi).
  using Curve = std::function<std::pair<std::complex<double>, std::complex<double>>(double)>;

  // Trapezoid rule on the midpoints t_k = 2 pi (k + 1/2) / M of M equal steps:
  // z_k = z(t_k), w_k = z'(t_k) / (i M). With `symmetric` (the caller's promise
  // that z(2 pi - t) = conj z(t)) only the first M/2 points are evaluated and
  // the rest are their conjugates in reverse order. The curve is called on the
  // calling thread in increasing t.
  // Errors (invalid "contour eigensolver"): M < 2 or an odd M with `symmetric`
  // ("the quadrature takes at least 2 points, an even number on a curve
  // symmetric about the real axis; got {M}"); a non-finite node or weight
  // ("the curve must be finite").
  static Result<Quadrature> trapezoid(std::size_t points, bool symmetric, const Curve& curve);
};

}  // namespace quarnelite::eigen::contour
