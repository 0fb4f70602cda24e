#pragma once
// Anisotropic permittivity smoothing: the E half step runs on the smoothing's
// own E and dt/eps arrays, and an end pass sets E at the masked nodes through
// inverse-permittivity entries that couple the three components. The step is
// wired for it; nothing in the library constructs one yet.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnelite::fdtd::smoothing {

// The two off-diagonal inverse-permittivity entries of a node, for the
// components (c+1) mod 3 and (c+2) mod 3.
struct Off {
  double next = 0, after_next = 0;
};

struct Anisotropic {
  std::array<std::vector<double>, 3> e;            // the smoothing's own field arrays
  std::array<std::vector<double>, 3> coefficient;  // its dt/eps arrays
  std::array<std::vector<std::uint8_t>, 3> mask;   // per node: non-zero where the end pass acts
  std::array<std::vector<double>, 3> diagonal;     // per node: the diagonal inverse-permittivity entry
  std::array<std::vector<Off>, 3> off;             // per node: the off-diagonal entries

  // At every masked node of component c:
  //   E_c = diagonal * A_c + sum_o off_o * (1/4) (sum of A_o at the four o nodes around the c node),
  // A being the advanced values in `e`; the four o nodes are the cells offset
  // by 0 or +1 along c and 0 or -1 along o (missing ones read 0). In parallel
  // over z planes, one component after the other.
  void end(std::size_t nx, std::size_t ny, std::size_t nz, std::array<std::vector<double>, 3>& field) const;
};

}  // namespace quarnelite::fdtd::smoothing
