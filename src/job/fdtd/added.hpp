#pragma once
// What the job's sources and monitors became in the engine: the indexes of
// their transforms, fluxes and probes, read during and after the time loop.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fdfd/ports.hpp"
#include "fdfd/three/grid.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdtd {

// One per planned monitor, in monitor order.
struct Added {
  struct Mode {
    std::string name;
    std::size_t group = 0;  // the engine's mode-monitor group
    fdfd::three::Axis normal = fdfd::three::Axis::X;
  };
  struct Flux {
    std::string name;
    std::size_t index = 0;  // the engine's flux monitor
    fdfd::three::Axis normal = fdfd::three::Axis::X;
  };
  struct FluxBox {
    std::string name;
    std::vector<std::pair<std::size_t, double>> faces;  // flux monitor, weight
  };
  struct Field {
    std::vector<double> wavelengths_um;
    std::size_t dft = 0;  // the engine's transform
  };
  struct Resonance {
    std::string name;
    std::string component;             // "Ex" ... "Hz"
    std::vector<double> position_um;   // [x, y] in 2-D, [x, y, z] in 3-D
    std::size_t probe = 0;             // the engine's probe
  };
  std::variant<Mode, Flux, FluxBox, Field, Resonance> kind;
};

struct Monitors {
  // One per mode source, in source order: the group of its reflection
  // monitor and its launch direction.
  std::vector<std::pair<std::size_t, fdfd::ports::Direction>> reflections;
  std::vector<Added> added;
  std::vector<units::Frequency> frequencies;  // 1/wavelength, spectrum order
  // The lattice boundaries the port modes were solved with; the engine's
  // mode amplitudes are read on the same lattice.
  fdfd::three::Boundaries3d lattice;
};

}  // namespace quarnelite::job::fdtd
