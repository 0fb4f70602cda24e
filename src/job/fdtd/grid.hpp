#pragma once
// The grid of an fdtd job, what closes its axes, and the time step the
// engine will take on it. Pure functions of already-read task values.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "error/error.hpp"
#include "fdfd/three/grid.hpp"
#include "fdtd/simulation.hpp"
#include "job/checks.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

using Boundaries = std::array<quarnelite::fdtd::Boundary, 3>;

// The step s = step_nm/1000 um. Along x and y, n = max(1, round(span/s))
// (halves away from zero, saturating to the count's range) cells of span/n,
// so the window is covered exactly, the corner at the low end. Along z the
// same on `window_z` in a 3-D job; in a 2-D job one cell of height s centred
// on the layer's middle (layer_z = [bottom, top]).
quarnelite::fdfd::three::Grid3d grid_of(Window x_um, Window y_um, double step_nm, bool three_d, Window layer_z, Window window_z);

// nx ny nz without wrap-around: the largest count when the product passes 64 bits.
std::uint64_t cell_count(const quarnelite::fdfd::three::Grid3d& grid);

// Each axis' boundary (x, y, then z) from [task.boundaries] with CPMLs of
// `pml_cells` cells, and the job's fixed CPML parameters. A 2-D job is
// periodic along z (Bloch 0). Refusals (task errors), first one wins: a
// 2-D job's boundaries.z; per axis a non-finite Bloch k, too few cells for
// two CPMLs (n >= 2 pml_cells + 4, compared without overflow), an unknown
// side, a k != 0 on a non-periodic axis; a 2-D job's kz != 0.
Result<std::pair<Boundaries, quarnelite::fdtd::Cpml>> boundaries_of(const std::optional<BoundarySpec>& written, bool three_d,
                                                                    std::uint64_t pml_cells,
                                                                    const quarnelite::fdfd::three::Grid3d& grid);

// dt = courant / sqrt(sum of 1/d^2), leaving out each axis of one cell with
// a Bloch boundary (a 2-D job's z).
double time_step(const quarnelite::fdfd::three::Grid3d& grid, const Boundaries& boundaries, double courant);

}  // namespace quarnelite::job::fdtd
