#pragma once
// The diagonal similarity scaling that makes a complex matrix held in
// compressed rows exactly symmetric, split into what the pattern alone
// decides (found once per pattern: each entry's transposed partner and the
// spanning forest the scaling spreads along) and what the values decide (the
// scale factors and the symmetric values), so that the systems of a sweep,
// which share one pattern, pay only for the second.
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "pool/buffer.hpp"

namespace quarnelite::fdfd::krylov {

using Complex = std::complex<double>;

// Rows: row i's entries at positions starts[i] .. starts[i+1]-1 of the
// column indices (and of the values), columns increasing within a row for the
// partners to be found by binary search.
struct Pairing {
  // d[unknown] = d[from] a / b with a, b the values at `forward` (a_{from,
  // unknown}) and `back` (a_{unknown, from}); a root (from == unknown) gets
  // d = 1 and reads no values.
  struct Step {
    std::size_t unknown, from, forward, back;
  };

  std::vector<std::size_t> partner;  // per entry a_ij: the position of a_ji
  std::vector<Step> steps;           // n steps, in the order the search reaches the unknowns

  // Each group of connected unknowns is spread depth-first from its first
  // unknown with an explicit stack: the unknown pushed last is taken, and
  // each entry of its row in stored order reaches its column unless that is
  // the unknown itself or already reached. Nothing when an entry has no
  // partner (no scaling can exist). Partners in parallel; O(entries log(row
  // length)) time.
  static std::optional<Pairing> of(std::size_t n, std::span<const std::size_t> starts,
                                   std::span<const std::size_t> columns);
};

struct Symmetric {
  std::vector<Complex> scale;   // s, one factor per unknown
  pool::ComplexBuffer values;   // B on the same positions
};

// The scaling of `values` on a paired pattern: d along the steps (nothing
// when a step meets a value of modulus 0 on either side; a NaN modulus is not
// 0), d divided by its largest modulus (NaN moduli ignored), s = sqrt(d)
// (principal), and every pair within |t - t'| <= 1e-12 max(|t|, |t'|) with
// t = d_i a_ij, t' = d_j a_ji, else nothing. B_ij = (s_i a_ij / s_j + s_j
// a_ji / s_i) / 2, equal to B_ji bit for bit. Every value is computed as the
// one-by-one definition computes it: rows run in parallel, and no sum depends
// on the thread count.
std::optional<Symmetric> symmetrize(const Pairing& pairing, std::span<const std::size_t> starts,
                                    std::span<const std::size_t> columns, std::span<const Complex> values);

}  // namespace quarnelite::fdfd::krylov
