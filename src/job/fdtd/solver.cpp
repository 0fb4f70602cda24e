/*
 * Builds the "solver" event that sums up an fdtd run in words from a checked Setup plus three
 * numbers only the engine knows: its time step, the first frame interval and when the pulse is
 * over. boundary_text renders each axis's boundary, solver_event fills the grid counts, unknowns
 * and a fixed sequence of labelled details, and record_solver hands the finished event to the run.
 */
#include "job/fdtd/solver.hpp"

#include <fmt/format.h>

#include "format/number.hpp"
#include "job/fdtd/setup.hpp"
#include "run/run.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;

// A CPML with no cells at either end reads as plain walls; otherwise a single cell count is shown,
// the low end's when it has any, else the high end's.
std::string boundary_text(const Boundary& boundary) {
  if (const auto* cpml = std::get_if<Boundary::Cpml>(&boundary.kind)) {
    if (cpml->low == 0 && cpml->high == 0) return "walls";
    return fmt::format("CPMLs of {} cells", cpml->low > 0 ? cpml->low : cpml->high);
  }
  // Any boundary that is not a CPML is taken as Bloch; a zero wave number reads as plain periodic.
  const double k = std::get<Boundary::Bloch>(boundary.kind).k;
  if (k == 0) return "periodic";
  return fmt::format("Bloch-periodic, k = {} rad/um", format::plain(k));
}

}  // namespace

event::Solver solver_event(const Setup& setup, double dt, double frame_interval, double pulse_end) {
  using format::fixed;
  using format::plain;
  const auto& g = setup.grid;
  event::Solver out;
  out.module = "fdtd";
  out.cells = {g.nx, g.ny};
  // The task gives its step in nm; the event wants um.
  out.step_um = setup.task.step_nm / 1000;
  // Casting the first factor makes the whole product 64-bit, so large grids do not overflow an
  // int; six values are counted per cell.
  out.unknowns = 6 * static_cast<std::uint64_t>(g.nx) * g.ny * g.nz;
  auto& d = out.details;
  if (setup.three_d) {
    d.push_back({"dimensions", fmt::format("3D: {} x {} x {} cells", g.nx, g.ny, g.nz)});
  } else {
    d.push_back({"dimensions", fmt::format("2D by the effective index method ({}): {} x {} cells",
                                           setup.te ? "TE: H along z, E in the plane" : "TM: E along z", g.nx, g.ny)});
  }
  d.push_back({"time step", fmt::format("{} um/c, Courant number {}", fixed(dt, 6), plain(setup.courant))});
  d.push_back({"x", boundary_text(setup.boundaries[0])});
  d.push_back({"y", boundary_text(setup.boundaries[1])});
  if (setup.three_d) d.push_back({"z", boundary_text(setup.boundaries[2])});
  const double wavelength = setup.task.wavelength_um;
  d.push_back({"pulse", fmt::format("Gaussian on a carrier at {} um, {} c/um wide at half power, over by {} um/c",
                                    plain(wavelength), fixed(setup.bandwidth, 4), fixed(pulse_end, 2))});
  d.push_back({"permittivity", setup.three_d
                                   ? fmt::format("the stack's materials at {} um (non-dispersive)", plain(wavelength))
                                   : fmt::format("each point's slab mode index squared at {} um (non-dispersive)",
                                                 plain(wavelength))});
  const auto& w = setup.wavelengths_um;
  // The empty guards keep front() and back() from being called on an empty spectrum; "wavelength"
  // takes an "s" for any count but one.
  d.push_back({"spectrum", fmt::format("{} wavelength{} from {} to {} um", w.size(), w.size() == 1 ? "" : "s",
                                       w.empty() ? "" : plain(w.front()), w.empty() ? "" : plain(w.back()))});
  if (const auto* time = std::get_if<StopRule::Time>(&setup.stop.kind)) {
    d.push_back({"stops", fmt::format("at {} um/c", plain(time->time_um))});
  } else {
    const auto& decay = std::get<StopRule::Decay>(setup.stop.kind);
    // The quiet window is ten carrier periods in um of c t: with the carrier at 1/1.55 c/um it
    // reads 15.5.
    d.push_back({"stops", fmt::format("when |field|^2 at the monitors stays below {} of its peak for {} um/c, or at {} um/c",
                                      format::scientific(decay.fraction), fixed(10 / setup.carrier, 1),
                                      plain(decay.limit_um))});
  }
  d.push_back({"frames", fmt::format("{} every {} um/c at first, fewer as the run goes on (at most 500)",
                                     setup.shown.name(), fixed(frame_interval, 3))});
  d.push_back({"sources", fmt::format("{}", setup.sources.size())});
  d.push_back({"monitors", fmt::format("{}", setup.monitors.size())});
  return out;
}

Status record_solver(run::Run& run, const Setup& setup, double dt, double frame_interval, double pulse_end) {
  return run.record(solver_event(setup, dt, frame_interval, pulse_end));
}

}  // namespace quarnelite::job::fdtd
