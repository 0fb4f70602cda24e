#pragma once
// The checked plan of an "fdtd" job, made before any field array exists:
// the task as read, the structure, grid, boundaries, pulse, spectrum, stop
// rule, view, and one plan per source and monitor. Every later step of the
// job reads only the plan. It holds no per-cell data.
//
// Lengths in um, time as c t in um, frequencies in c/um.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "fdtd/monitors.hpp"
#include "fdtd/sources.hpp"
#include "fdtd/waveform.hpp"
#include "job/event.hpp"
#include "job/fdtd/component.hpp"
#include "job/fdtd/grid.hpp"
#include "job/fdtd/monitors.hpp"
#include "job/fdtd/permittivity.hpp"
#include "job/fdtd/placement.hpp"
#include "job/fdtd/sources.hpp"
#include "job/fdtd/stop.hpp"
#include "job/fdtd/task.hpp"
#include "run/value.hpp"
#include "stack/structure.hpp"

namespace quarnelite::job::fdtd {

// One [[task.source]] as the engine takes it.
struct SourcePlan {
  using Mode = ModeSource;
  using Dipole = quarnelite::fdtd::sources::Dipole;
  using PlaneWave = quarnelite::fdtd::sources::PlaneWave;
  using Beam = quarnelite::fdtd::sources::GaussianBeam;
  std::variant<Mode, Dipole, PlaneWave, Beam> kind;

  bool is_dipole() const { return std::holds_alternative<Dipole>(kind); }
};

// One [[task.monitor]] as the engine takes it.
struct MonitorPlan {
  using FluxPlane = quarnelite::fdtd::monitors::FluxPlane;
  using Mode = ModeMonitor;
  struct Flux {
    std::string name;
    FluxPlane plane;
  };
  // Two faces per box axis, low (weight -1) then high (+1): x, y and, in
  // 3-D, z. Summed with their weights, the faces' fluxes (each towards
  // +normal) give the net flux out of the box.
  struct FluxBox {
    std::string name;
    std::vector<std::pair<FluxPlane, double>> faces;
  };
  using Field = FieldMonitor;
  using Resonance = ResonanceMonitor;
  std::variant<Mode, Flux, FluxBox, Field, Resonance> kind;

  // The name of every monitor but a field monitor.
  std::optional<std::string> name() const;
  bool is_mode() const { return std::holds_alternative<Mode>(kind); }
};

struct Setup : Placement {
  FdtdTask task;
  stack::Structure structure;
  quarnelite::fdtd::Cpml cpml{};
  StopRule stop{StopRule::Decay{}};
  std::optional<double> every_um;      // frame interval, um of c t
  std::vector<double> wavelengths_um;  // the spectrum, 1 to 1000, in its order
  std::vector<SourcePlan> sources;     // task order
  std::vector<MonitorPlan> monitors;   // task order
  Window layer_z_um{};                 // bottom and top of the task's layer
  double courant = 0.9;
  double carrier = 0;    // f0 = 1/wavelength_um
  double bandwidth = 0;  // B, the pulse's width at half power
  Index view_index = 0;  // z cell that frames show
  double view_z_um = 0;  // its z; a 2-D job's plane, the layer's middle
  std::array<Index, 2> cpml_cells{};  // cells left out at each end of x and of y
  Shown shown;

  Setup(FdtdTask task, stack::Structure structure);

  // The task table read (parameters resolved) and checked in a fixed order,
  // the first failure returned and nothing after it checked: windows, step,
  // cell counts, dimensions, polarization, z_um, stack and shapes, layer, z
  // window, Courant number, grid (at most 2e7 cells), boundaries, spectrum,
  // wavelength, the pulse against the time step's Nyquist frequency, stop
  // rule, view, then every source and every monitor in task order, monitor
  // names, and the materials at every wavelength.
  static Result<Setup> make(const run::Table& task);

  // Gaussian on f0 with t_w = sqrt(2 ln 2)/(pi B) and delay 6 t_w.
  quarnelite::fdtd::Waveform waveform() const;
  // The function that fills the engine's grid, at wavelength_um; built by a
  // run after its "scene", never by the check. 3-D: the stack's materials;
  // 2-D: the squared effective index of the slab at each point, the task's
  // layer guiding, in the job's polarization.
  Result<Permittivity> permittivity() const;
  // The x and the y range of the window without the CPML cells left out.
  std::array<Window, 2> inner() const;
  // The job's "scene": the inner x and y ranges, z the grid's in 3-D and the
  // layer's [bottom - 1, top + 1] in 2-D, at wavelength_um.
  Result<event::Scene> scene() const;

  // Plans item i (0-based) of the task's sources or monitors; an index
  // beyond the list is a broken invariant.
  Result<SourcePlan> source(std::size_t i) const;
  Result<MonitorPlan> monitor(std::size_t j) const;

  // The cells whose |field|^2 the decay rule watches: one per mode or flux
  // monitor and per box face (z limited to nz - 1), the resonance cells;
  // the grid's middle cell when that gives none.
  std::vector<Cell> probe_points() const;
  // The components summed there: E x, y, z in 3-D; Hz (TE) or Ez (TM) in 2-D.
  static std::vector<std::pair<Field, Axis>> probe_components(bool three_d, bool te);
};

// The plan of the task table, dropped: the check of an fdtd job.
Status check(const run::Table& task);

}  // namespace quarnelite::job::fdtd
