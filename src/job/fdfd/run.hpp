#pragma once
// The "fdfd" job: a planar device solved over its wavelengths, as a logged
// run (S-parameters, field maps, residuals) or as plain values.
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "job/event.hpp"
#include "job/fdfd/task.hpp"
#include "mode/polarization.hpp"
#include "raster/raster.hpp"

namespace quarnelite::run {
struct Job;
class Run;
class Stop;
}  // namespace quarnelite::run
namespace quarnelite::stack {
class Structure;
}

namespace quarnelite::job::fdfd {

// The part of the grid that field maps show: the PMLs and two cells more
// trimmed on each axis that has room for it.
struct MapWindow {
  std::uint64_t nx = 0, ny = 0;
  double dx = 0, dy = 0, x0 = 0, y0 = 0;
  std::uint64_t tx = 0, ty = 0;  // cells trimmed at each end
};

// The trim of an axis of n cells with PMLs of p cells: p + 2 when
// 2 p + 4 < n, else 0 (no sum can wrap).
std::uint64_t trim(std::uint64_t n, std::uint64_t p);

// The decimation factor of a sweep's maps: the smallest i in 2 .. m-1
// (m = min(nx, ny)) with floor(nx/i) points floor(ny/i) <= 5,000,000, else m.
std::uint64_t decimation(std::uint64_t nx, std::uint64_t ny, std::uint64_t points);

// The parallel width of a sweep over a grid of `cells`: max(1, min(threads,
// floor(8e9 / max(5000 cells, 1)))).
std::uint64_t sweep_width(std::uint64_t cells, std::uint64_t threads);

// The task's wavelengths (um): wavelength_um alone, or the sweep's points
// from + (i (to - from)) / (points - 1).
std::vector<double> wavelengths(const FdfdTask& task);

// f x f block means of a sweep map (values x fastest over the window),
// normalised to their peak and rounded to three decimals.
raster::Raster coarse(std::span<const double> values, const MapWindow& window, std::uint64_t f);

// The "scene" event of the device: its map window, the core layer's z span
// widened by 1 um, at wavelength_um.
Result<event::Scene> scene_of(const FdfdTask& task, const stack::Structure& structure);

// Runs the job's fdfd task and records its events.
Status run(const run::Job& job, run::Run& run, const run::Stop& stop);

// Checks the job as far as possible without solving; records nothing.
Status check(const run::Job& job);

// The S-parameters of an fdfd job's device as values.
struct SParameterSweep {
  std::vector<std::string> ports;
  std::vector<double> wavelength_um;
  std::vector<std::vector<std::vector<std::complex<double>>>> s;  // per wavelength, by rows
  std::vector<std::vector<double>> effective_index;              // per wavelength, per port
  std::array<double, 2> cell_um{};                                // dx, dy of the grid
  mode::Polarization polarization = mode::Polarization::Te;
};

// Solves the device at the given wavelengths (um), or at the task's own
// when none are given; the first error in wavelength order wins. A job of
// another kind is refused.
Result<SParameterSweep> fdfd_s_parameters(const run::Job& job, const std::optional<std::vector<double>>& wavelengths);

}  // namespace quarnelite::job::fdfd
