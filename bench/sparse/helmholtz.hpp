#pragma once
// The 2-D 5-point Helmholtz matrix with a stretched-coordinate PML on a
// side x side grid (complex symmetric, non-Hermitian): wavelength 1.55 um,
// spacing 0.02 um, permittivity 2.1, 20 PML cells with stretch
// s = 1 + 5i (depth/20)^3, scaled by the stretch factors so that A = A^T.
// Unknown a * side + i stands at grid point (i, a, 0). Shared by the tests and
// the benchmarks; the same matrix as the peer script helmholtz2d.py.
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "backend/matrix.hpp"

namespace quarnelite::testing {

struct Helmholtz {
  backend::Columns columns;
  std::vector<backend::Point> points;
};

inline Helmholtz helmholtz2d(std::size_t side) {
  using C = std::complex<double>;
  const double lam = 1.55, dx = 0.02, eps = 2.1;
  const std::size_t npml = 20;
  const double k0 = 2 * std::numbers::pi / lam;
  std::vector<C> s(side);
  for (std::size_t i = 0; i < side; ++i) {
    double depth = 0.0;
    if (i < npml) depth += double(npml - i) / double(npml);
    if (i + npml >= side) depth += (double(i) - double(side - npml - 1)) / double(npml);
    s[i] = C(1.0, 5.0 * depth * depth * depth);
  }
  // L1 = -(D^T S^-1 D): diagonal and first off-diagonal.
  std::vector<C> diag(side), off(side);
  for (std::size_t i = 0; i < side; ++i) {
    C t = 1.0 / s[i];
    if (i >= 1) t += 1.0 / s[i - 1];
    diag[i] = -t / (dx * dx);
    off[i] = 1.0 / (dx * dx * s[i]);  // entry (i, i + 1) of L1
  }
  std::vector<backend::Triplet> t;
  t.reserve(5 * side * side);
  Helmholtz h;
  h.points.resize(side * side);
  for (std::size_t a = 0; a < side; ++a) {
    for (std::size_t i = 0; i < side; ++i) {
      const std::size_t row = a * side + i;
      h.points[row] = {double(i), double(a), 0.0};
      t.push_back({row, row, s[a] * diag[i] + s[i] * diag[a] + s[a] * s[i] * (k0 * k0 * eps)});
      if (i + 1 < side) {
        t.push_back({row, row + 1, s[a] * off[i]});
        t.push_back({row + 1, row, s[a] * off[i]});
      }
      if (a + 1 < side) {
        t.push_back({row, row + side, s[i] * off[a]});
        t.push_back({row + side, row, s[i] * off[a]});
      }
    }
  }
  h.columns = *backend::Columns::from_triplets(side * side, t);
  return h;
}

// Writes a matrix in Matrix Market coordinate form (complex general).
inline bool write_matrix_market(const backend::Columns& a, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "%%%%MatrixMarket matrix coordinate complex general\n%zu %zu %zu\n", a.n(), a.n(), a.rows().size());
  for (std::size_t j = 0; j < a.n(); ++j) {
    for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) {
      std::fprintf(f, "%zu %zu %.17g %.17g\n", a.rows()[p] + 1, j + 1, a.values()[p].real(), a.values()[p].imag());
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace quarnelite::testing
