// Writes the full-vector operator of a fixed cross-section (a rib with an
// anisotropic core, graded nodes, a PML and walls) and the eigenvalues our
// shift-invert solver finds near a shift, for the SciPy oracle
// (mode_oracle.py):
//   mode_oracle_cli OUT
// OUT: int64 n, int64 count, count records (int64 row, int64 column, complex
// value), complex sigma, int64 k, k complex eigenvalues nearest sigma first.
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "mode/vector/cross_section.hpp"
#include "mode/vector/operator.hpp"

namespace {

using namespace quarnelite;
using mode::vector::Complex;

template <typename T>
void write(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mode_oracle_cli OUT\n");
    return 1;
  }
  using namespace mode::vector;
  std::vector<double> x, y;
  for (int i = 0; i <= 30; ++i) x.push_back(-1.0 + 2.0 * i / 30.0 + (i % 3 == 1 ? 0.01 : 0.0));
  for (int i = 0; i <= 20; ++i) y.push_back(-0.8 + 1.6 * i / 20.0);
  std::vector<Permittivity> cells;
  for (std::size_t ix = 0; ix + 1 < x.size(); ++ix)
    for (std::size_t iy = 0; iy + 1 < y.size(); ++iy) {
      const double xc = 0.5 * (x[ix] + x[ix + 1]), yc = 0.5 * (y[iy] + y[iy + 1]);
      if (std::abs(xc) < 0.3 && yc > -0.2 && yc < 0.1)
        cells.push_back({12.1, Complex(0.3, 0.0), Complex(0.3, 0.0), 11.9, 12.0});
      else if (yc < -0.2)
        cells.push_back(Permittivity::isotropic(2.085));
      else
        cells.push_back(Permittivity::isotropic(Complex(1.0, 0.001)));
    }
  auto made = CrossSection::make(x, y, cells);
  if (made) made = std::move(*made).with_boundaries({Edge::Zero, Edge::Zero, Edge::Electric, Edge::Magnetic});
  if (made) made = std::move(*made).with_pml({0.3, 0.3, 0.0, 0.0, 4.0});
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    return 1;
  }
  const CrossSection& cs = *made;
  const double k0 = 2 * std::numbers::pi / 1.55;
  const auto triplets = assemble(cs, k0 * k0);
  const std::size_t n = cs.unknowns();
  const Complex sigma = k0 * k0 * 3.0 * 3.0;
  const std::size_t k = 6;
  auto pairs = eigen::nearest(n, triplets, k, sigma, 1e-12);
  if (!pairs) {
    std::fprintf(stderr, "%s\n", pairs.error().message().c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  write(out, static_cast<std::int64_t>(n));
  write(out, static_cast<std::int64_t>(triplets.size()));
  for (const auto& t : triplets) {
    write(out, static_cast<std::int64_t>(t.row));
    write(out, static_cast<std::int64_t>(t.column));
    write(out, t.value);
  }
  write(out, sigma);
  write(out, static_cast<std::int64_t>(pairs->size()));
  for (const auto& p : *pairs) write(out, p.value);
  return out ? 0 : 1;
}
