#include "fdfd/krylov/symmetrizing.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "numeric/complex_sqrt.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdfd::krylov {
namespace {

// Rows per chunk of the parallel passes; no result depends on it.
constexpr std::size_t kRowsPerChunk = 4096;
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The position of `column` among row `row`'s stored columns, found by binary
// search (the row's columns increase), or none.
std::size_t find(std::span<const std::size_t> starts, std::span<const std::size_t> columns, std::size_t row,
                 std::size_t column) {
  std::size_t lo = starts[row], hi = starts[row + 1];
  const std::size_t end = hi;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (columns[mid] < column) lo = mid + 1;
    else hi = mid;
  }
  return lo < end && columns[lo] == column ? lo : none;
}

double modulus(Complex z) { return std::hypot(z.real(), z.imag()); }

}  // namespace

std::optional<Pairing> Pairing::of(std::size_t n, std::span<const std::size_t> starts,
                                   std::span<const std::size_t> columns) {
  Pairing p;
  p.partner.resize(columns.size());
  std::atomic<bool> unpaired{false};
  pool::for_chunks(n, kRowsPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last && !unpaired.load(std::memory_order_relaxed); ++i)
      for (std::size_t k = starts[i]; k < starts[i + 1]; ++k) {
        p.partner[k] = find(starts, columns, columns[k], i);
        if (p.partner[k] == none) unpaired = true;
      }
  });
  if (unpaired) return std::nullopt;

  p.steps.reserve(n);
  std::vector<bool> reached(n, false);
  std::vector<std::size_t> stack;
  for (std::size_t root = 0; root < n; ++root) {
    if (reached[root]) continue;
    p.steps.push_back({root, root, none, none});
    reached[root] = true;
    stack.push_back(root);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      for (std::size_t k = starts[i]; k < starts[i + 1]; ++k) {
        const std::size_t v = columns[k];
        if (v == i || reached[v]) continue;
        p.steps.push_back({v, i, k, p.partner[k]});
        reached[v] = true;
        stack.push_back(v);
      }
    }
  }
  return p;
}

std::optional<Symmetric> symmetrize(const Pairing& pairing, std::span<const std::size_t> starts,
                                    std::span<const std::size_t> columns, std::span<const Complex> values) {
  const std::size_t n = pairing.steps.size();
  // Spreading is a chain of products along the forest: serial.
  std::vector<Complex> d(n);
  for (const Pairing::Step& step : pairing.steps) {
    if (step.from == step.unknown) {
      d[step.unknown] = 1.0;
      continue;
    }
    const Complex a_iv = values[step.forward], a_vi = values[step.back];
    if (modulus(a_vi) == 0.0 || modulus(a_iv) == 0.0) return std::nullopt;
    d[step.unknown] = d[step.from] * a_iv / a_vi;
  }

  // The largest modulus (a maximum: no order to keep), the moduli in parallel.
  std::vector<double> moduli(n);
  pool::for_chunks(n, kRowsPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) moduli[i] = modulus(d[i]);
  });
  double largest = 0.0;
  for (double m : moduli)
    if (m > largest) largest = m;

  Symmetric out{std::vector<Complex>(n), pool::ComplexBuffer(values.size())};
  std::vector<Complex>& s = out.scale;
  pool::for_chunks(n, kRowsPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      d[i] = Complex(d[i].real() / largest, d[i].imag() / largest);
      s[i] = numeric::principal_sqrt(d[i]);
    }
  });

  // Each pair is checked and valued once, by the row of its upper entry: the
  // check reads both sides alike, and the value's two terms only change
  // places, which leaves a floating-point sum unchanged.
  std::atomic<bool> mismatch{false};
  const auto& partner = pairing.partner;
  auto& b = out.values;
  pool::for_chunks(n, kRowsPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last && !mismatch.load(std::memory_order_relaxed); ++i)
      for (std::size_t k = starts[i]; k < starts[i + 1]; ++k) {
        const std::size_t j = columns[k], back = partner[k];
        const bool mirrored = j != i && partner[back] == k;
        if (mirrored && j < i) continue;
        const Complex a_ij = values[k], a_ji = values[back];
        const Complex t = d[i] * a_ij, t_back = d[j] * a_ji;
        const double mt = modulus(t), mt_back = modulus(t_back);
        double scale = 0.0;  // the larger modulus, NaN ignored
        if (mt > scale) scale = mt;
        if (mt_back > scale) scale = mt_back;
        if (modulus(t - t_back) > 1e-12 * scale) {
          mismatch = true;
          break;
        }
        b[k] = 0.5 * (s[i] * a_ij / s[j] + s[j] * a_ji / s[i]);
        if (mirrored) b[back] = b[k];
      }
  });
  if (mismatch) return std::nullopt;
  return out;
}

}  // namespace quarnelite::fdfd::krylov
