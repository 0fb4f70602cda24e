#pragma once
// An fdfd job's device: the task checked and gridded, solvable at any
// wavelength by the effective index method (each point of the plane takes
// the fundamental index of the three-layer slab standing above it) and the
// 2-D frequency-domain solver, which gives the ports' S-matrix.
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/choice.hpp"
#include "error/error.hpp"
#include "fdfd/grid2d.hpp"
#include "fdfd/ports.hpp"
#include "fdfd/solver2d.hpp"
#include "job/fdfd/task.hpp"
#include "mode/polarization.hpp"
#include "stack/structure.hpp"

namespace quarnelite::run {
struct Job;
}
namespace quarnelite::material {
class Material;
}

namespace quarnelite::job::fdfd {

using Complex = std::complex<double>;
using SMatrix = std::vector<std::vector<Complex>>;  // by rows, S[i][j]

// Memory the solve needs per grid cell, in bytes (LU fill and buffers).
inline constexpr double bytes_per_cell = 5000;

// Where a port stands on the grid: rows first <= row < end, columns c, c + 1.
struct Placement {
  std::size_t first = 0, end = 0, column = 0;
  quarnelite::fdfd::ports::Direction direction = quarnelite::fdfd::ports::Direction::Forward;
};

struct Solved {
  quarnelite::fdfd::Solver2d solver;
  std::vector<quarnelite::fdfd::ports::Port> ports;  // task order
  SMatrix s;
};

struct Device {
  FdfdTask task;
  stack::Structure structure;
  quarnelite::fdfd::Boundaries2d boundaries;
  backend::Choice direct;
  std::string label;     // "|H_z|^2" or "|E_z|^2"
  Window core{};         // bottom and top of the device layer, um
  quarnelite::fdfd::Grid2d grid;
  bool h_along_z = true;
  mode::Polarization polarization = mode::Polarization::Te;

  // Reads the job's task and checks it, first failure returned: windows,
  // step, cell counts, field_um, pml_cells, the ports, the sweep, stack and
  // shapes, layer, polarization, at least one port; then the grid (and a
  // grid whose memory estimate exceeds the machine's) and the boundaries.
  static Result<Device> make(const run::Job& job);

  // Solves at `wavelength` (um, positive and finite): on `previous`'s
  // direct-solver plan when given (a solver of this device), else choosing
  // the solver; then the ports in task order and their S-matrix.
  Result<Solved> solve(const quarnelite::fdfd::Solver2d* previous, double wavelength) const;
  // The same, polling `stop` (pool/stop.hpp) inside the permittivity
  // function's scan, the build, each port's mode search and the S-matrix's
  // solves: nothing when it stops, else what `solve` gives, bit for bit.
  Result<std::optional<Solved>> solve_until(const quarnelite::fdfd::Solver2d* previous, double wavelength,
                                            const std::function<bool()>& stop) const;

  // "{n} ({side}, x = {x} um)" per port, numbered from 1.
  std::vector<std::string> port_names() const;

  std::uint64_t pml() const { return task.pml_cells.value_or(default_pml_cells); }

 private:
  Result<std::optional<Solved>> solve_unguarded(const quarnelite::fdfd::Solver2d* previous, double wavelength,
                                                const std::function<bool()>& stop) const;
};

// The port's place on the grid, or a task error.
Result<Placement> place(const quarnelite::fdfd::Grid2d& grid, const quarnelite::fdfd::Boundaries2d& boundaries,
                        const PortSpec& given);

// The placed port with the fundamental mode of its column's window; the
// mode search polls `stop`: nothing when it stops.
Result<std::optional<quarnelite::fdfd::ports::Port>> port(const quarnelite::fdfd::Solver2d& solver,
                                                          const quarnelite::fdfd::Boundaries2d& boundaries,
                                                          const PortSpec& given, const std::function<bool()>& stop);

// The effective index of the slab above a point: `material_at` gives the
// material at height z; the core spans [bottom, top] um. The core's own
// index when neither neighbour is lower, or when the slab guides no mode.
Result<double> slab_index(const std::function<const material::Material&(double)>& material_at,
                          mode::Polarization polarization, double bottom, double top, double wavelength);

// The permittivity function of one solve: the squared slab index of each
// distinct coverage of the layers met at the grid's cell centres. `stop` is
// polled before each row of the scan: nothing when it stops.
Result<std::optional<quarnelite::fdfd::Permittivity2d>> plane(const stack::Structure& structure, Window core,
                                                              mode::Polarization polarization, double wavelength,
                                                              const quarnelite::fdfd::Grid2d& grid,
                                                              const std::function<bool()>& stop);

// Cells across [a, b] at step_um: the nearest count (halves away from
// zero), at least 1.
std::uint64_t cells_across(Window window, double step_um);

// a + b, or the largest count when it overflows.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace quarnelite::job::fdfd
