#pragma once
// The front elimination on whole blocks, as tests build them: `left` the d
// pivot columns (m x d), `right` the other r columns (general: F12 over F22,
// m x r; symmetric: F22's lower triangle, r x r). Runs the in-place
// elimination that the factorisation uses and hands back the contribution
// block beside the factors.
#include <algorithm>
#include <utility>
#include <vector>

#include "panic.hpp"
#include "sparse/multifrontal/front.hpp"

namespace quarnelite::sparse::multifrontal::testing {

struct WholeFront {
  Factors factors;
  std::size_t replaced = 0;
  std::vector<Complex> update;  // r x r, column-major
  std::size_t r = 0;
  Complex at(std::size_t i, std::size_t j) const { return update[i + j * r]; }
};

inline WholeFront eliminate_general(const std::vector<Complex>& left, const std::vector<Complex>& right,
                                    std::size_t d, std::size_t r, double tau, bool parallel) {
  const std::size_t m = d + r;
  expect(left.size() == m * d && right.size() == m * r, "front blocks match the front's size");
  Buffer upper(d * r);
  WholeFront out;
  out.r = r;
  out.update.resize(r * r);
  for (std::size_t j = 0; j < r; ++j) {
    std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(j * m), d, upper.begin() + static_cast<std::ptrdiff_t>(j * d));
    std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(j * m + d), r,
                out.update.begin() + static_cast<std::ptrdiff_t>(j * r));
  }
  std::vector<Complex> scratch;
  Eliminated e = eliminate_general_in_place(Buffer(left.begin(), left.end()), std::move(upper), out.update.data(), d,
                                            r, tau, parallel, scratch);
  out.factors = std::move(e.factors);
  out.replaced = e.replaced;
  return out;
}

inline WholeFront eliminate_symmetric(const std::vector<Complex>& left, const std::vector<Complex>& right,
                                      std::size_t d, std::size_t r, double tau, bool parallel) {
  expect(left.size() == (d + r) * d && right.size() == r * r, "front blocks match the front's size");
  WholeFront out;
  out.r = r;
  out.update = right;
  std::vector<Complex> scratch;
  Eliminated e =
      eliminate_symmetric_in_place(Buffer(left.begin(), left.end()), out.update.data(), d, r, tau, parallel, scratch);
  out.factors = std::move(e.factors);
  out.replaced = e.replaced;
  return out;
}

}  // namespace quarnelite::sparse::multifrontal::testing
