#pragma once
// Source plans of an fdtd job: each [[task.source]] item checked against its
// type, placed on the grid and turned into the record the engine takes.
// Every refusal is a task error starting with the item's prefix
// "source {n} ({type})"; the first failing step ends the item.
#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

#include "error/error.hpp"
#include "fdfd/ports.hpp"
#include "fdtd/gaussian_beam.hpp"
#include "fdtd/plane_wave.hpp"
#include "fdtd/sources.hpp"
#include "fdtd/waveform.hpp"
#include "job/fdtd/placement.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

// A guided-mode source on a plane normal to x or y.
struct ModeSource {
  Axis normal = Axis::X;
  Index node = 0;                 // the plane's node along the normal
  std::array<Range, 2> window{};  // node ranges across it, in transverse order
  quarnelite::fdfd::ports::Direction direction = quarnelite::fdfd::ports::Direction::Forward;
  bool te = true;                 // the guide's TE-like mode, else its TM-like one
};

// Mode source: normal (x or y), at_um on a clear plane, direction, windows,
// and the polarization (3-D only).
Result<ModeSource> plan_mode_source(const Placement& place, const ItemSpec& item, std::string_view prefix);

// Total-field box: a direction "+x" ... ("+z", "-z" in 3-D), the box's
// window along every axis (z in 3-D only) two cells clear of the CPMLs, and
// E's axis across the direction (in 2-D the job's polarization decides).
Result<quarnelite::fdtd::sources::PlaneWave> plan_plane_wave(const Placement& place, const ItemSpec& item,
                                                             std::string_view prefix,
                                                             const quarnelite::fdtd::Waveform& waveform);

// Point dipole of amplitude 1 at position_um driving one of the job's
// components.
Result<quarnelite::fdtd::sources::Dipole> plan_dipole(const Placement& place, const ItemSpec& item,
                                                      std::string_view prefix,
                                                      const quarnelite::fdtd::Waveform& waveform);

// Gaussian beam on a clear plane normal to x or y, tilted in the job's
// plane by angle_deg (|angle| < 90), s or p polarized. Waist and focus are
// the engine's to check.
Result<quarnelite::fdtd::sources::GaussianBeam> plan_beam(const Placement& place, const ItemSpec& item,
                                                         std::string_view prefix);

}  // namespace quarnelite::job::fdtd
