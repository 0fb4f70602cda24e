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
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "fdfd/three/averaging.hpp"
#include "fdfd/three/grid.hpp"
#include "fdfd/three/ports.hpp"
#include "fdtd/field.hpp"
#include "fdtd/gaussian_beam.hpp"
#include "fdtd/kernel/blocked.hpp"
#include "fdtd/plane_wave.hpp"
#include "fdtd/kernel/slab.hpp"
#include "fdtd/kernel/stencil.hpp"
#include "fdtd/media.hpp"
#include "fdtd/monitors.hpp"
#include "fdtd/points.hpp"
#include "fdtd/probe.hpp"
#include "fdtd/smoothing.hpp"
#include "fdtd/sources.hpp"
#include "fdtd/surface.hpp"
#include "fdtd/waveform.hpp"

namespace quarnelite::fdtd {

using kernel::Components;

// The error of this module: invalid "fdtd" with the reason given.
error::Error invalid(std::string reason);

// "{f} c/um is beyond the time step's Nyquist frequency" when
// (f 2 pi) dt >= pi: a carrier or transform the leapfrog cannot represent.
Status check_nyquist(double frequency, double dt);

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
using kernel::blocked::Blocking;

class Simulation;

namespace bloch {
struct Bloch;
// The bound that fixes the time step: sum over the axes of 1/d^2, except that
// an axis of one cell with a Bloch boundary contributes sin^2(k d/2)/d^2 (0
// for k = 0), the only variation its phase imposes. dt = courant/sqrt(bound).
double curl_bound(const fdfd::three::Grid3d& grid, const std::array<Boundary, 3>& boundaries);
}  // namespace bloch

// An optional value on the heap that copies deeply: the simulation's Bloch
// twin, itself a simulation, so that a copy of a simulation shares nothing
// with the original. Its special members are instantiated where T is complete.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  explicit Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  // Takes the value out, leaving this empty (none when empty).
  std::unique_ptr<T> take() { return std::move(p_); }
  void put(std::unique_ptr<T> value) { p_ = std::move(value); }

 private:
  std::unique_ptr<T> p_;
};

class Simulation {
 public:
  Simulation(const Simulation&);
  Simulation(Simulation&&) noexcept;
  Simulation& operator=(const Simulation&);
  Simulation& operator=(Simulation&&) noexcept;
  ~Simulation();

  // Checks, in this order (the first failure is returned, nothing is built):
  // the grid, the CPML parameters (whether or not an axis has CPML cells),
  // the boundaries axis by axis, the Courant number (0 < courant <= 1), the
  // time step (a field varying along no axis is refused), then samples the
  // permittivity of every E component with fdfd::three::averaged_components
  // (8 samples per axis), in parallel; the first value that is not positive
  // and finite, in cell order of x, then y, then z, is refused (the three are
  // sampled together, so a failing Ex does not spare sampling Ey and Ez).
  // `permittivity` (a function of points or of rows) is called from several
  // threads at once.
  // Cost: about N * 512 calls of `permittivity`; 12 arrays of N doubles.
  static Result<Simulation> new_parallel(const fdfd::three::Grid3d& grid,
                                         const fdfd::three::PermittivityRows& permittivity,
                                         const Boundaries& boundaries, double courant);
  // new_parallel, polling `stop` (from several threads at once) through the
  // sampling, block by block (fdfd::three::averaged_components_until): none
  // once it has answered true. Unstopped, the same simulation bit for bit.
  static Result<std::optional<Simulation>> new_parallel_until(const fdfd::three::Grid3d& grid,
                                                              const fdfd::three::PermittivityRows& permittivity,
                                                              const Boundaries& boundaries, double courant,
                                                              const std::function<bool()>& stop);

  // One leapfrog step: H by half a step from E (with CPML and sources at
  // t = n dt), E by half a step from H (at t = n dt + dt/2), then finish_step.
  // The twin, if any, does each half step right after the simulation's, then
  // both are wrapped, and it finishes its step first.
  // Cannot fail. Parallel inside; the caller needs exclusive access.
  void step();
  void step_h(double t);
  void step_e(double t);
  // `count` whole steps with the blocked kernel: the dispersive snapshot,
  // the injection amounts of those steps, the kernel, then the bookkeeping of
  // finish_step for each step (for several steps from the values the kernel
  // captured at the probes and transforms). Several steps go in one kernel
  // call only while there is no dispersive group (which needs its update
  // between steps), and in calls whose capture buffer stays within 64 MiB.
  // Needs stencils that blocked::blockable accepts and no twin. With count 0
  // it still takes the snapshot and refreshes the injection points.
  void step_tiled(const Blocking& blocking, std::size_t count);
  // Dispersive media, steps += 1, then probes and running transforms sample
  // the step (with the twin's fields as imaginary parts).
  void finish_step();

  // The kernel the automatic choice would take for `workers` threads, or none
  // for the row-parallel kernel: the blocked kernel needs no reference flag,
  // no twin and no smoothing, and under the automatic choice at least 64 MiB of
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

  // Appends a current set; with a twin, first appends to the twin the copy
  // whose amplitudes are -i a, so that main + i twin is driven by a w(t).
  void push_current(sources::Applied applied);
  // Spreads a dipole over the up to eight nodes around its position (linear
  // weights per axis, Bloch images across a periodic end, nothing along a
  // one-cell periodic axis), as a current density over one cell, and pushes
  // the set. Errors (invalid "fdtd", nothing added): "a dipole must be
  // finite, got {}"; "the dipole at {} is outside its component's values
  // along {}" on a non-periodic axis.
  Status add_dipole(const sources::Dipole& dipole);
  // k = (2/dt) sin(pi f dt): the leapfrog wavenumber of the waveform's carrier
  // frequency f (rad/um). `name` is the caller's word for the source. Errors
  // (invalid "fdtd"): "{name} needs a waveform with a carrier (a Gaussian or a
  // continuous wave)"; "{f} is beyond the time step's Nyquist frequency"
  // (2 pi f dt >= pi); with an expected k0, |k0 - k| > 1e-9 k.
  Result<double> carrier_wavenumber(const Waveform& waveform, std::optional<double> k0, std::string_view name) const;
  // The vacuum wavelength 2 pi / k (um) whose k0 matches the leapfrog
  // wavenumber k of frequency f; for solving a mode at the carrier. Errors
  // as carrier_wavenumber's Nyquist refusal.
  Result<double> fdfd_wavelength(units::Frequency f) const;

  // Surface links (surface.hpp) over the nodes of `box` (half-open ranges
  // along x, y, z; z outer, x fastest), for each node E then H of the
  // components 0, 1, 2: each curl neighbour on the other side of `side`,
  // with its sign and 1/(kappa d) factor, negated when the target is total
  // field. E points with e_coefficient 0 take no part; a neighbour beyond
  // an end exists only across a Bloch end. An empty range gives none.
  std::vector<sources::SurfaceLink> links(const std::array<std::pair<std::size_t, std::size_t>, 3>& box,
                                          const sources::Side& side) const;
  // Whether a source launched from plane m of axis l (its links read nodes
  // m - 1 to m + 2 along l) has CPML ends along l and stays clear of them.
  // `name` is the caller's word for the source ("a beam"), `owner` its
  // possessive ("the beam's"). Errors (invalid "fdtd"): "{name} normal to {}
  // needs ends along it, not periodic ones"; "{owner} plane {} and the next
  // must be clear of the CPMLs ({} and {} cells) and the ends of {} cells
  // along {}".
  Status check_launch_plane(std::size_t l, std::size_t m, std::string_view name, std::string_view owner) const;
  // Whether every link's E point has e_coefficient dt/eps (to 1e-12 of it),
  // a multiplier of 1 and no dispersive medium; true without links.
  bool uniform(const std::vector<sources::SurfaceLink>& links, double eps) const;
  // The incident field as currents: per target field (E first, then H) the
  // sums of coefficient x incident value at the source, by (component,
  // cell) ascending, exact zeros dropped; one Applied set per field that
  // keeps any, with a copy of the waveform.
  using Incident = std::function<std::complex<double>(std::uint8_t component, const std::array<std::size_t, 3>& node)>;
  std::vector<sources::Applied> phasor_surface(const std::vector<sources::SurfaceLink>& links,
                                               const Incident& e_value, const Incident& h_value,
                                               const Waveform& waveform) const;
  // Launches a port mode one way from its plane m: E of the mode's wave in
  // `direction` and H = curl E / (i k) with k the carrier's leapfrog
  // wavenumber, on the links of the plane between nodes m - 1 and m + 3.
  // Errors (invalid "fdtd", nothing added): "a mode source needs real
  // fields: with a Bloch phase, launch a Current with it instead"; "the
  // mode's plane must be this grid's: solve it with FDFD on the same grid";
  // "a mode source normal to {} needs ends along it, not periodic ones";
  // "the mode's plane {} and the next must be clear of the CPMLs ({} and {}
  // cells) and the ends of {} cells along {}"; carrier_wavenumber's with
  // "the mode".
  Status add_mode_source(const fdfd::three::ports::PortMode3d& mode, fdfd::ports::Direction direction,
                         const Waveform& waveform);

  // Launches a Gaussian beam one way from its plane, through the links of
  // the plane between nodes m - 1 and m + 3 over the transverse windows
  // outside the CPMLs. Errors (invalid "fdtd", nothing added), in this
  // order: the twin refusal with "a beam"; "a beam needs a positive waist
  // and permittivity and a finite focus, got {}"; "a beam tilts towards an
  // axis across its plane along which the field varies, by less than 90
  // degrees, got {}"; "a beam normal to {} needs ends along it, not periodic
  // ones"; "the beam's plane {} and the next must be clear of the CPMLs ({}
  // and {} cells) and the ends of {} cells along {}"; carrier_wavenumber's
  // with "a beam"; "the medium where the beam enters must be uniform, with
  // its permittivity {} and no conductivity".
  Status add_beam(const sources::GaussianBeam& beam, const Waveform& waveform);

  // Appends a plane-wave box (plane_wave.hpp) and returns its index in
  // plane_waves. Errors: "a plane wave needs real fields: with a Bloch
  // phase, launch a Current with it instead", then PlaneWaveRun::make's.
  Result<std::size_t> add_plane_wave(const sources::PlaneWave& wave);

  // A group of mode monitors, one per mode: E transforms on the mode's plane
  // and the next at the frequency whose leapfrog wavenumber is the mode's
  // k0. Returns the group's index in monitors.modes(). All or nothing.
  // Errors (invalid "fdtd"): "a mode monitor needs at least one mode"; "a
  // mode's plane and the next must be this grid's: solve it with FDFD on the
  // same grid"; "the mode's k0 = {} rad/µm is beyond the time step's Nyquist
  // frequency".
  Result<std::size_t> add_mode_monitor(std::span<const fdfd::three::ports::PortMode3d> modes);
  // (forward, backward) of each monitor of the group, in order, from its
  // transforms on a lattice of this grid with `boundaries` at the mode's k0.
  // Panics on a group add_mode_monitor did not give.
  std::vector<std::pair<std::complex<double>, std::complex<double>>> mode_amplitudes(
      std::size_t group, const fdfd::three::Boundaries3d& boundaries) const;

  // A probe of one component at cell (x, y, z), mirrored in the twin; returns
  // its index. Error (invalid "fdtd"): "({}, {}, {}) is outside the {} x {} x
  // {} grid".
  Result<std::size_t> add_probe(Field field, fdfd::three::Axis component, const std::array<std::size_t, 3>& cell);
  // The probe's samples as main + i twin (the shorter of the two lengths; 0
  // imaginary parts without a twin). Panics on an index no add_probe gave.
  std::vector<std::complex<double>> probe_complex(std::size_t index) const;

  // A running transform of all six components over cells lo..=hi at the given
  // frequencies (c/um); returns its index in monitors.dfts(). Errors (invalid
  // "fdtd"), in this order: "a monitor needs at least one frequency"; "a
  // monitor's frequencies must be finite, got {}"; "{} is beyond the time
  // step's Nyquist frequency"; "({}, {}, {}) is outside the {} x {} x {}
  // grid" (hi); "a transform's box must run from low to high indices, got {}
  // to {}".
  Result<std::size_t> add_dft(const std::array<std::size_t, 3>& lo, const std::array<std::size_t, 3>& hi,
                              std::span<const double> frequencies);
  // add_dft of the three E components alone (what a map of |E|^2 reads), at
  // half the memory and half the accumulation work. The same refusals.
  Result<std::size_t> add_e_dft(const std::array<std::size_t, 3>& lo, const std::array<std::size_t, 3>& hi,
                                std::span<const double> frequencies);
  // A flux monitor of one plane (weight 1); returns its index in
  // monitors.fluxes(). Errors: the frequency refusals of add_dft, then
  // FluxPlane::check's.
  Result<std::size_t> add_flux(const monitors::FluxPlane& plane, std::span<const double> frequencies);
  // The monitor's net flux per frequency, the planes' weighted sum. Panics on
  // an index add_flux did not give.
  std::vector<double> flux(std::size_t index) const;

  fdfd::three::Grid3d grid;
  std::array<Boundary, 3> boundaries;
  Cpml cpml{};
  double dt = 0;
  std::uint64_t steps = 0;
  Components e, h;
  // The factor on the old E (1, and 0 on conducting faces), set only by the
  // constructor as the product of per-axis factors (Multiplier::at), and
  // dt/eps (0 on conducting faces).
  kernel::Multiplier multiplier;
  Components e_coefficient;
  std::array<std::vector<double>, 3> inv_kappa, inv_kappa_half;
  std::vector<kernel::Slab> slabs;
  kernel::Stencil e_stencil, h_stencil;
  std::vector<Source> sources;
  std::vector<sources::Applied> currents;
  std::vector<sources::PlaneWaveRun> plane_waves;  // corrected, then advanced, each half step
  sources::Points points;  // `sources` and `currents` as the blocked kernel injects them
  std::vector<Probe> probes;
  media::Media media;
  monitors::Monitors monitors;
  Kernel kernel = Kernel::Automatic;
  std::size_t tile_rows = 0;
  Boxed<bloch::Bloch> twin;  // the imaginary-part twin, when some Bloch k != 0
  std::optional<smoothing::Anisotropic> smoothing;
  bool reference = false;
  std::array<bool, 3> varies{};  // false exactly for one-cell Bloch axes

 private:
  Simulation() = default;
  void apply_sources(Field field, double t);
  void apply_currents(Field field, double t);
  void sample_probes();
};

}  // namespace quarnelite::fdtd
