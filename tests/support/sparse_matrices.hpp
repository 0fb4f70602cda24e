#pragma once
// Test support: sparse matrices for the solver tests and benchmarks, with
// the products that check them.
//   random_matrix: a random square matrix with a chosen diagonal;
//   transposed, multiply: A^T and A x (or A^T x) of assembled columns;
//   helmholtz2d: the 2-D 5-point Helmholtz matrix with a stretched-coordinate
//   PML on a side x side grid (complex symmetric, non-Hermitian): wavelength
//   1.55 um, spacing 0.02 um, permittivity 2.1, 20 PML cells with stretch
//   s = 1 + 5i (depth/20)^3, scaled by the stretch factors so that A = A^T.
//   Unknown a * side + i stands at grid point (i, a, 0); the same matrix as
//   the peer script helmholtz2d.py.
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "backend/matrix.hpp"

namespace quarnelite::testing {

// A random n x n matrix: per column a diagonal centre + scale (u + i u') and
// `per_column` entries u + i u' at random rows (u uniform on [-1, 1)), the
// mirrored entry too when symmetric. Small scales with centre 0 make
// pivoting matter; a large centre makes the matrix diagonally dominant.
inline backend::Columns random_matrix(std::size_t n, std::size_t per_column, double scale, bool symmetric,
                                      unsigned seed, std::complex<double> centre = 0.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<backend::Triplet> t;
  for (std::size_t j = 0; j < n; ++j) {
    const double re = u(rng), im = u(rng);
    t.push_back({j, j, centre + scale * std::complex<double>(re, im)});
    for (std::size_t k = 0; k < per_column; ++k) {
      const std::size_t i = rng() % n;
      const double vr = u(rng), vi = u(rng);
      t.push_back({i, j, {vr, vi}});
      if (symmetric && i != j) t.push_back({j, i, {vr, vi}});
    }
  }
  return *backend::Columns::from_triplets(n, t);
}

inline backend::Columns transposed(const backend::Columns& a) {
  std::vector<backend::Triplet> t;
  for (std::size_t j = 0; j < a.n(); ++j)
    for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) t.push_back({j, a.rows()[p], a.values()[p]});
  return *backend::Columns::from_triplets(a.n(), t);
}

// A x, or A^T x (no conjugation).
inline std::vector<std::complex<double>> multiply(const backend::Columns& a, std::span<const std::complex<double>> x,
                                                  bool transpose = false) {
  std::vector<std::complex<double>> y(a.n());
  for (std::size_t j = 0; j < a.n(); ++j) {
    for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) {
      if (transpose) {
        y[j] += a.values()[p] * x[a.rows()[p]];
      } else {
        y[a.rows()[p]] += a.values()[p] * x[j];
      }
    }
  }
  return y;
}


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
