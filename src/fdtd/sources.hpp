#pragma once
// Applied currents: complex amplitudes at Yee points of one field with a
// waveform. Each half step subtracts Re(a w(t)) times the update's scale (dt
// for H, dt/eps for E) at every point, after the curl update and the CPML
// (step.cpp). An E amplitude is an electric current density J
// (eps dE/dt = curl H - J), an H amplitude a magnetic one M
// (dH/dt = -curl E - M), in um units with c = 1 and mu = 1.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdtd/field.hpp"
#include "fdtd/waveform.hpp"

namespace quarnelite::fdtd::sources {

// One driven point: component 0, 1, 2 (x, y, z) at cell i + nx*(j + ny*k).
struct Entry {
  std::uint8_t component;
  std::size_t cell;
  std::complex<double> amplitude;
  bool operator==(const Entry&) const = default;
};

// A current set: entries in the order they were made, driven by the analytic
// value complex_at(t) of one waveform.
struct Applied {
  Waveform waveform;
  std::vector<Entry> entries;
  Field field;
};

// A point dipole of complex amplitude (current times length) driving one
// component of E (electric) or H (magnetic), spread over up to eight nodes
// (Simulation::add_dipole).
struct Dipole {
  Field field;
  fdfd::three::Axis component;
  std::array<double, 3> position;  // um
  std::complex<double> amplitude;
  Waveform waveform;
  // "Dipole { field: E, component: X, position: [0.5, 0.0, 1.0], amplitude: 1+0i, waveform: ... }"
  std::string debug() const;
};

}  // namespace quarnelite::fdtd::sources
