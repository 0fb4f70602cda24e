#pragma once
// One full-vector mode of a cross-section and what callers report of it:
// effective index, TE fraction, fields at the cell centres and a residual.
#include <complex>
#include <span>
#include <vector>

#include "error/error.hpp"
#include "mode/fields.hpp"
#include "mode/vector/cross_section.hpp"
#include "mode/vector/numbering.hpp"

namespace quarnelite::mode::vector {

struct VectorMode {
  std::vector<double> x, y;     // copies of the cross-section's nodes, um
  std::vector<Complex> hx, hy;  // nx*ny node values each (node = ix*ny + iy); removed unknowns stay 0
  Complex eigenvalue;           // beta^2, 1/um^2
  double k0 = 0.0;              // 2 pi / lambda, 1/um, as the matrix was built

  // Writes entry i of `vector` to the component and node of unknown i (for i
  // below the shorter length), then divides every value by the entry of
  // largest modulus (the last of equal ones; 1 for an empty vector), so that
  // entry becomes 1.
  static VectorMode from_unknowns(const CrossSection& cs, std::span<const Unknown> unknowns,
                                  std::span<const Complex> vector, Complex eigenvalue, double k0);
  // The mode's value at each listed unknown, in list order.
  std::vector<Complex> to_unknowns(std::span<const Unknown> unknowns) const;

  // sqrt(beta^2) / k0 with the principal root (numeric::principal_sqrt).
  Complex effective_index() const;
  // sum |hy|^2 / (sum |hx|^2 + sum |hy|^2); 0/0 gives NaN.
  double te_fraction() const;

  // |A v - lambda v|_2 / (|lambda| |v|_2) with A assembled on `cs` at k0^2.
  // Error (invalid "cross-section"): "must be the one the mode was solved on"
  // when the nodes differ in count or any value.
  Result<double> residual(const CrossSection& cs) const;

  // E and H at the cell centres on the real (unstretched) nodes: cell means
  // and central differences of Hx, Hy give H and Ez; Ex, Ey follow from the
  // differences of Ez between cell centres (one-sided at the first and last
  // cell). Error (invalid "fields"): "the mode was found on another grid".
  Result<fields::Fields> fields(const CrossSection& cs) const;
};

}  // namespace quarnelite::mode::vector
