#pragma once
// The Bloch-periodic twin. A Bloch boundary with k != 0 makes the fields
// complex, F(x + L) = e^{i k L} F(x) over the period L = n d. The simulation
// carries the real part and a twin simulation the imaginary part, both
// stepped with the same stencils, whose periodic links wrap without a phase;
// after each half step `wrap` adds to the boundary planes the missing
// (p - 1) F term of the difference across the periodic end.
#include <array>
#include <complex>
#include <cstdint>
#include <optional>

#include "fdtd/simulation.hpp"

namespace quarnelite::fdtd::bloch {

struct Bloch {
  Simulation imaginary;                        // the twin
  std::array<std::complex<double>, 3> phase;   // e^{i k n d} per axis; 1 without a Bloch k
  std::array<bool, 3> active;                  // k != 0

  // The twin of a simulation whose CPML and stencils are built, a deep copy
  // of it; none when every Bloch k is 0 (or there is no Bloch axis).
  static std::optional<Bloch> make(const Simulation& simulation);

  // After the half step of `field` on both simulations, for each active axis
  // in the order x, y, z: corrects the boundary plane (the last node for H,
  // the first for E) of both, so that the wrapped neighbour carries
  // e^{+i k L} past the high end and e^{-i k L} before the low end.
  void wrap(Field field, Simulation& simulation);

  // e^{-i m k L}: carries a source value lying m periods further along `axis`
  // back into the grid; 1 on an inactive axis or for m = 0. By repeated
  // squaring of the phase; for |m| >= 2^31 every power is renormalised so
  // that the result stays of modulus 1 (its angle is then as far off as
  // |m| times the phase's rounding).
  std::complex<double> image(std::uint8_t axis, std::int64_t m) const;
};

}  // namespace quarnelite::fdtd::bloch
