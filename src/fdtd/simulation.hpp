#pragma once
// The time-domain problem: one Yee grid with its fields, per-cell update
// coefficients, CPML and curl stencils, advanced one leapfrog step at a time.
//
// Units: lengths in um, c = 1 (times in um of light travel, frequencies in
// c/um), relative permeability 1, H stands for Z0 H. After n steps E holds
// time n dt and H time (n - 1/2) dt.
//
// Storage is one contiguous array of N = nx*ny*nz doubles per component and
// per-cell quantity, cell (i, j, k) at i + nx*(j + ny*k), placed as the
// fdfd::three grid places E and H. The update streams these arrays once per
// half step; everything else a kernel reads per node is a short per-axis
// vector that stays in cache.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "fdfd/three/averaging.hpp"
#include "fdfd/three/grid.hpp"
#include "fdtd/field.hpp"
#include "fdtd/kernel/slab.hpp"
#include "fdtd/kernel/stencil.hpp"
#include "fdtd/media.hpp"
#include "fdtd/smoothing.hpp"
#include "fdtd/waveform.hpp"

namespace quarnelite::fdtd {

using kernel::Components;

// The error of this module: invalid "fdtd" with the reason given.
error::Error invalid(std::string reason);

// What closes one axis.
struct Boundary {
  // A CPML of `low` and `high` cells at the two ends, each closed by a
  // conducting wall; 0 and 0 is a plain conducting wall.
  struct Cpml {
    std::size_t low, high;
    bool operator==(const Cpml&) const = default;
  };
  // Periodic; the fields gain e^{i k L} over one period L = n d. k = 0 is
  // plainly periodic.
  struct Bloch {
    double k;
    bool operator==(const Bloch&) const = default;
  };
  std::variant<Cpml, Bloch> kind;
  bool operator==(const Boundary&) const = default;
};

// One parameter set for every CPML cell (grading in kernel/slab.hpp and
// build_cpml below). The engine has no defaults: callers pass all of them.
struct Cpml {
  double reflection;            // target normal-incidence reflection R, 0 < R < 1
  std::optional<double> sigma;  // explicit peak conductivity, replacing the one derived from R
  double order;                 // grading exponent m >= 0
  double kappa;                 // peak stretch >= 1
  double alpha;                 // complex-frequency shift >= 0, not graded
  // "Cpml { reflection: 1e-8, sigma: None, order: 3.0, kappa: 1.0, alpha: 0.0 }"
  std::string debug() const;
};

// The boundaries of x, y, z with the CPML parameters.
struct Boundaries {
  std::array<Boundary, 3> axes;
  Cpml cpml;
};

// A single-cell current with a real waveform.
struct Source {
  Waveform waveform;
  std::array<std::size_t, 3> cell;  // (i, j, k)
  Field field;
  std::uint8_t component;  // 0, 1, 2
};

// Kernel choice: the blocked kernel with its two-phase (0) or pipelined (1)
// schedule and the stored tile rows, the automatic choice (2), or the
// row-parallel kernel only (3).
enum class Kernel : std::uint8_t { TwoPhase = 0, Pipelined = 1, Automatic = 2, RowParallel = 3 };

// A request for the blocked kernel.
struct Blocking {
  std::size_t rows;
  std::size_t depth;
  bool pipelined;
  bool operator==(const Blocking&) const = default;
};

namespace bloch {
// The bound that fixes the time step: sum over the axes of 1/d^2, except that
// an axis of one cell with a Bloch boundary contributes sin^2(k d/2)/d^2 (0
// for k = 0), the only variation its phase imposes. dt = courant/sqrt(bound).
double curl_bound(const fdfd::three::Grid3d& grid, const std::array<Boundary, 3>& boundaries);
}  // namespace bloch

class Simulation {
 public:
  // Checks, in this order (the first failure is returned, nothing is built):
  // the grid, the CPML parameters (whether or not an axis has CPML cells),
  // the boundaries axis by axis, the Courant number (0 < courant <= 1), the
  // time step (a field varying along no axis is refused), then samples the
  // permittivity of every E component (x, then y, then z) with
  // fdfd::three::averaged (8 samples per axis), in parallel over cells;
  // the first value in cell order that is not positive and finite is refused.
  // `permittivity` is called from several threads at once.
  // Cost: 3 * N * 512 calls of `permittivity`; 12 arrays of N doubles.
  static Result<Simulation> new_parallel(const fdfd::three::Grid3d& grid, const fdfd::three::Permittivity& permittivity,
                                         const Boundaries& boundaries, double courant);

  // One leapfrog step: H by half a step from E (with CPML and sources at
  // t = n dt), E by half a step from H (at t = n dt + dt/2), then finish_step.
  // Cannot fail. Parallel inside; the caller needs exclusive access.
  void step();
  void step_h(double t);
  void step_e(double t);
  // Dispersive media, then steps += 1.
  void finish_step();

  // The kernel the automatic choice would take for `workers` threads, or none
  // for the row-parallel kernel: the blocked kernel needs no reference flag
  // and no smoothing, and under the automatic choice at least 64 MiB of
  // per-cell arrays (96 bytes a cell) and ny / min(workers, 16) >= 4 rows a
  // worker (tile rows that many, at most 16, pipelined).
  std::optional<Blocking> blocking(std::size_t workers) const;

  // The links of all three axes for one direction: forward node i links to
  // +stride unless last, backward to -stride unless first; across the end of
  // a periodic axis to the node at the other end, otherwise none.
  kernel::Links offsets(bool forward) const;
  // 1/kappa profiles and CPML slabs from the grid, boundaries, cpml and dt.
  void build_cpml();
  // e_stencil (backward, inv_kappa/d) and h_stencil (forward, inv_kappa_half/d).
  void build_stencils();

  // The reference kernel: each component on its own over z planes, every
  // neighbour (x included) through recomputed links; then the CPML slab by
  // slab in two passes (all psi, then all corrections). Same formulas as the
  // row-parallel kernel in another order of work.
  void curl_update_reference(Field field);
  void update_slabs_reference(Field field, const kernel::Links& links);

  fdfd::three::Grid3d grid;
  std::array<Boundary, 3> boundaries;
  Cpml cpml{};
  double dt = 0;
  std::uint64_t steps = 0;
  Components e, h;
  // Factor on the old E (1, and 0 on conducting faces) and dt/eps (0 on
  // conducting faces). The multiplier is set only by the constructor and is
  // always the product of per-axis factors, kept in `multiplier` for the kernel.
  Components e_multiplier, e_coefficient;
  kernel::Multiplier multiplier;
  std::array<std::vector<double>, 3> inv_kappa, inv_kappa_half;
  std::vector<kernel::Slab> slabs;
  kernel::Stencil e_stencil, h_stencil;
  std::vector<Source> sources;
  media::Media media;
  Kernel kernel = Kernel::Automatic;
  std::size_t tile_rows = 0;
  std::optional<smoothing::Anisotropic> smoothing;
  bool reference = false;
  std::array<bool, 3> varies{};  // false exactly for one-cell Bloch axes

 private:
  Simulation() = default;
  void apply_sources(Field field, double t);
};

}  // namespace quarnelite::fdtd
