#include "sparse/multifrontal/dense.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../support/isa_levels.hpp"
#include "pool/pool.hpp"

namespace quarnelite::sparse::multifrontal::dense {
namespace {

// A block of values copied to a chosen byte offset from a 128-byte boundary.
struct Placed {
  std::vector<unsigned char> raw;
  Complex* data;
  Placed(const std::vector<Complex>& values, std::size_t offset) : raw(values.size() * sizeof(Complex) + 256) {
    const auto base = reinterpret_cast<std::uintptr_t>(raw.data());
    data = reinterpret_cast<Complex*>(raw.data() + ((128 - base % 128) % 128) + offset);
    std::memcpy(static_cast<void*>(data), values.data(), values.size() * sizeof(Complex));
  }
};

// Entries uniform in [-scale, scale] (both parts); with ld, 1 is added to the
// diagonal of the ld-row blocks, so that a triangle of it is well conditioned.
std::vector<Complex> random_block(std::size_t size, unsigned seed, double scale = 1.0, std::size_t ld = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<Complex> v(size);
  for (auto& x : v) x = Complex(u(rng), u(rng));
  if (ld > 0) {
    for (std::size_t i = 0; i * ld + i < size; ++i) v[i * ld + i] += 1.0;
  }
  return v;
}

// Every kernel, on one tile and on many, serial and on the pool: the same
// bits at every offset of its buffers (16-byte steps, as a complex vector
// may start anywhere), on any thread count, at every instruction-set level
// of the processor. Sizes are odd so that vector remainders and partial
// tiles occur.
TEST(DenseKernels, ProductsAndSolvesDoNotDependOnAlignmentThreadsOrIsaLevel) {
  const std::size_t m = 261, n = 133, k = 71, d = 150, ld = 263;
  const std::vector<Complex> a = random_block(ld * k, 1), b = random_block(ld * d, 2), c = random_block(ld * n, 3);
  const std::vector<Complex> t = random_block(ld * d, 4, 0.01, ld);
  using Kernel = std::function<void(const Complex*, const Complex*, Complex*, bool)>;
  struct Case {
    const char* name;
    Kernel run;
  };
  const Case cases[] = {
      {"gemm_minus", [&](const Complex* x, const Complex* y, Complex* z, bool p) { gemm_minus(m, n, k, x, ld, y, ld, false, z, ld, p); }},
      {"gemm_minus transposed", [&](const Complex* x, const Complex* y, Complex* z, bool p) { gemm_minus(m, n, k, x, ld, y, ld, true, z, ld, p); }},
      {"gemm_lower_minus", [&](const Complex* x, const Complex* y, Complex* z, bool p) { gemm_lower_minus(n, k, x, ld, y, ld, z, ld, p); }},
      {"solve_right_upper", [&](const Complex* x, const Complex*, Complex* z, bool p) { solve_right_upper(m, d, x, ld, z, ld, p); }},
      {"solve_left_unit_lower", [&](const Complex* x, const Complex*, Complex* z, bool p) { solve_left_unit_lower(d, n, x, ld, z, ld, p); }},
      {"solve_right_unit_lower_transposed", [&](const Complex* x, const Complex*, Complex* z, bool p) { solve_right_unit_lower_transposed(m, d, x, ld, z, ld, p); }},
  };
  for (const Case& kernel : cases) {
    const bool solve = std::string(kernel.name).starts_with("solve");
    const std::vector<Complex>& left = solve ? t : a;
    std::vector<Complex> first;
    for (isa::Level level : testing::isa_levels()) {
      const testing::IsaLimit limit(level);
      for (std::size_t threads : {1u, 3u, 8u}) {
        for (std::size_t offset : {0u, 16u, 32u, 48u, 64u, 80u, 96u, 112u}) {
          const std::vector<Complex>& target = solve ? b : c;
          Placed x(left, offset), y(b, (offset + 48) % 128), z(target, (offset + 16) % 128);
          pool::with_threads(threads, [&] { kernel.run(x.data, y.data, z.data, threads > 1); });
          std::vector<Complex> out(z.data, z.data + target.size());
          if (first.empty()) {
            first = out;
            continue;
          }
          ASSERT_EQ(std::memcmp(out.data(), first.data(), out.size() * sizeof(Complex)), 0)
              << kernel.name << ", offset " << offset << ", " << threads << " threads, " << isa::name(level);
        }
      }
    }
  }
}

// The own triangular solves against a product: each solve's X, multiplied
// back by the triangle, gives B to a few ulps of the entries' size.
TEST(DenseKernels, TriangularSolvesInvertTheirProducts) {
  const std::size_t rows = 157, d = 139, ld = 160;
  const std::vector<Complex> t = random_block(ld * d, 5, 0.01, ld);
  const std::vector<Complex> b = random_block(ld * d, 6);
  const auto l = [&](std::size_t i, std::size_t k) { return i == k ? Complex(1) : i > k ? t[i + k * ld] : Complex(0); };
  const auto u = [&](std::size_t k, std::size_t j) { return k <= j ? t[k + j * ld] : Complex(0); };
  struct Case {
    const char* name;
    std::size_t rows, cols;
    std::function<void(Complex*)> solve;
    std::function<Complex(const std::vector<Complex>&, std::size_t, std::size_t)> product;  // (X T)[i, j] or (T X)[i, j]
  };
  const Case cases[] = {
      {"B U^-1", rows, d, [&](Complex* x) { solve_right_upper(rows, d, t.data(), ld, x, ld, false); },
       [&](const std::vector<Complex>& x, std::size_t i, std::size_t j) {
         Complex s = 0;
         for (std::size_t k = 0; k < d; ++k) s += x[i + k * ld] * u(k, j);
         return s;
       }},
      {"L^-1 B", d, d, [&](Complex* x) { solve_left_unit_lower(d, d, t.data(), ld, x, ld, false); },
       [&](const std::vector<Complex>& x, std::size_t i, std::size_t j) {
         Complex s = 0;
         for (std::size_t k = 0; k < d; ++k) s += l(i, k) * x[k + j * ld];
         return s;
       }},
      {"B L^-T", rows, d, [&](Complex* x) { solve_right_unit_lower_transposed(rows, d, t.data(), ld, x, ld, false); },
       [&](const std::vector<Complex>& x, std::size_t i, std::size_t j) {
         Complex s = 0;
         for (std::size_t k = 0; k < d; ++k) s += x[i + k * ld] * l(j, k);
         return s;
       }},
  };
  for (const Case& c : cases) {
    std::vector<Complex> x = b;
    c.solve(x.data());
    double worst = 0;
    for (std::size_t j = 0; j < c.cols; ++j)
      for (std::size_t i = 0; i < c.rows; ++i) worst = std::max(worst, std::abs(c.product(x, i, j) - b[i + j * ld]));
    EXPECT_LT(worst, 1e-12) << c.name;
  }
}

}  // namespace
}  // namespace quarnelite::sparse::multifrontal::dense
