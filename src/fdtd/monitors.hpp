#pragma once
// Running discrete Fourier transforms and the monitors built on them.
//
// A transform accumulates, after every step, X(f) = sum_n u(t_n) dt
// e^{+i 2 pi f t_n} over a box of cells, t_n = n dt for E and (n - 1/2) dt
// for H; with a Bloch twin u is the complex field main + i twin.
#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "fdfd/three/grid.hpp"
#include "fdfd/three/ports.hpp"
#include "fdtd/field.hpp"
#include "fdtd/kernel/stencil.hpp"
#include "fdtd/kernel/tap.hpp"

namespace quarnelite::fdtd::monitors {

// A half-open index range [lo, hi).
struct Range {
  std::size_t lo = 0, hi = 0;
  std::size_t size() const { return hi - lo; }
  bool operator==(const Range&) const = default;
};

// The transform of one field component over a box of cells. Values are
// frequency-major, then z, then y, x fastest: frequency j at (x, y, z) is at
// ((j bz + z - z_lo) by + y - y_lo) bx + x - x_lo; bx values of fixed
// (j, y, z) form a row.
struct Series {
  Field field = Field::E;
  fdfd::three::Axis component = fdfd::three::Axis::X;
  std::array<Range, 3> box{};
  std::vector<std::complex<double>> values;  // nf bz by bx, zero at creation

  bool contains(const std::array<std::size_t, 3>& cell) const;
};

// The field arrays a transform reads: E and H, three components of N values.
struct Fields {
  const kernel::Components* e;
  const kernel::Components* h;
};

struct Dft {
  std::vector<double> frequencies;  // c/um, in the caller's order
  std::vector<Series> series;

  // The value of the first series of this field and component whose box holds
  // `cell`, at frequency index `frequency`; none when no series holds it.
  // Panics with "no frequency {}" when frequency >= nf.
  std::optional<std::complex<double>> value(Field field, fdfd::three::Axis component,
                                            const std::array<std::size_t, 3>& cell, std::size_t frequency) const;
};

// A plane normal to `normal`, at the half-plane `node` (between E nodes node
// and node + 1), over an optional window per tangential axis: slot 0 along
// t1 = the axis after the normal (X->Y, Y->Z, Z->X), slot 1 along t2;
// (lo, hi) runs from half-plane lo to half-plane hi, none means the whole
// axis. (normal, t1, t2) is right-handed.
struct FluxPlane {
  struct Window {
    std::size_t lo, hi;
    bool operator==(const Window&) const = default;
  };
  fdfd::three::Axis normal = fdfd::three::Axis::X;
  std::size_t node = 0;
  std::array<std::optional<Window>, 2> window{};

  // Needs node + 1 < n(normal), then a window per slot with lo < hi < n.
  // Errors (invalid "fdtd"): "a flux plane after node {} along {} needs node
  // {} on the grid"; "a flux plane's window along {} must run from one
  // half-plane to a later one on the grid, got {} to {} of {}".
  Status check(const std::array<std::size_t, 3>& sizes) const;
  // The four zeroed series (E t1), (E t2), (H t1), (H t2): E over nodes
  // [node, node + 2) of the normal, H over [node, node + 1); along t1 and t2
  // [lo, hi + 1) of a window, the whole axis without one.
  std::vector<Series> series(const std::array<std::size_t, 3>& sizes, std::size_t frequency_count) const;
  // 1/2 Re sum (E_t1 H_t2* - E_t2 H_t1*) dA at frequency index `frequency`,
  // E averaged across the plane; trapezoid weights along the axis on which a
  // product sits at half-planes, midpoint along the other. Positive towards
  // +normal. Panics on a frequency index >= nf or a transform missing a value.
  double flux(const fdfd::three::Grid3d& grid, const Dft& dft, std::size_t frequency) const;
};

// A flux monitor: the weighted sum of its planes' fluxes.
struct Flux {
  struct Plane {
    FluxPlane plane;
    double weight = 1.0;
    Dft dft;
  };
  std::vector<Plane> planes;
};

// A port mode measured on its plane p: E transforms (E, X), (E, Y), (E, Z)
// over [p, p + 2) along the normal and whole along the other axes, at the
// one frequency whose leapfrog wavenumber is the mode's k0.
struct ModeMonitor {
  fdfd::three::ports::PortMode3d mode;
  Dft dft;
  // The amplitudes' weights on the transforms and the boundaries they were
  // made for: made on first use, read at every later one.
  mutable std::optional<std::pair<fdfd::three::Boundaries3d, fdfd::three::ports::AmplitudeWeights>> weights;
};

// Every running transform of a simulation.
//
// A step's values are not added at once: record copies the fields of each
// distinct box (field, component, box) into a buffer of a few steps, and
// the buffer is added to the sums when it is full or before any transform
// is read. Each sum still takes the steps one by one in order, so the
// values are bit for bit those of adding every step at once, whatever the
// number of threads; the sums are read and written once per buffer instead
// of once per step. The readers below add what is pending first, so a
// Monitors is read from the thread that records it.
//
// The accessors that lend a reference (dfts, fluxes, modes, all) don't know
// how long it is held: once one has been called, every later step is added
// at its end, so that a reference held across steps never reads stale sums.
// Readers that keep nothing beyond their call use `read`, which leaves the
// buffering on.
class Monitors {
 public:
  // The transforms, up to date; later steps are then added step by step.
  const std::vector<Dft>& dfts() const;      // plain field transforms (Simulation::add_dft)
  const std::vector<Flux>& fluxes() const;   // flux monitors (Simulation::add_flux)
  const std::vector<std::vector<ModeMonitor>>& modes() const;  // mode-monitor groups (Simulation::add_mode_monitor)

  // Every transform, up to date, for the duration of one `read` call.
  struct View {
    const std::vector<Dft>& dfts;
    const std::vector<Flux>& fluxes;
    const std::vector<std::vector<ModeMonitor>>& modes;
  };
  // Calls reader(View) after adding what is pending and returns its result.
  // Nothing of the view may be kept beyond the call: later steps stay
  // buffered.
  template <typename Reader>
  decltype(auto) read(Reader&& reader) const {
    flush();
    return std::forward<Reader>(reader)(View{dfts_, fluxes_, modes_});
  }
  // Appends one; returns its index in its list.
  std::size_t add(Dft dft);
  std::size_t add(Flux flux);
  std::size_t add(std::vector<ModeMonitor> group);

  // Every Dft in the order of accumulation: the dfts, then each flux
  // monitor's planes in order, then each mode group's monitors in order.
  // Lends them like dfts().
  std::vector<Dft*> all();
  std::vector<const Dft*> all() const;
  // One step's accumulation of every series: values += (main + i twin)(x,
  // y, z) times weight e^{i 2 pi f t}, E series at times[0], H series at
  // times[1]. `twin` is null without a Bloch twin. Reads nx and ny of `grid`.
  void record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin, std::array<double, 2> times,
              double weight);
  // One tap per series of every Dft of all(), in that order, over the
  // series' box, field and component: what the blocked kernel captures in a
  // call of several steps.
  std::vector<kernel::blocked::Tap> taps() const;
  // record from one step's values captured by the blocked kernel: for each
  // series of all() in order, the next bx by bz values (x fastest, then y,
  // then z), without a twin part. Panics unless they are used up exactly.
  void record_captured(std::span<const double> captured, std::array<double, 2> times, double weight);
  // Adds the pending steps to the sums.
  void flush() const;
  // flush, and from now on add every step at once: a reference handed out
  // must see every later step.
  void lend() const {
    flush();
    lent_ = true;
  }

 private:
  // A box the transforms read, copied once a step for all its series.
  struct Source {
    Field field;
    std::size_t component;
    std::array<Range, 3> box;
    std::size_t offset;  // in a step's block; the twin part follows the main one
  };
  struct Pending {
    std::vector<Source> sources;
    std::vector<std::size_t> source_of;  // per series of all(), in order
    std::vector<std::size_t> captured_at;  // per source: its first series' offset in a captured step
    bool twin = false;
    std::size_t per_step = 0;  // values of one step's block
    std::size_t capacity = 0;  // steps the buffer holds
    std::size_t count = 0;     // steps waiting
    std::vector<double> values;  // count blocks of per_step values
    std::vector<std::array<double, 2>> times;
    std::vector<double> weights;
  };
  // Every Dft in the order of all(), as they stand.
  std::vector<Dft*> transforms() const;
  void plan(bool twin) const;
  void add_step(std::array<double, 2> times, double weight);

  mutable std::vector<Dft> dfts_;
  mutable std::vector<Flux> fluxes_;
  mutable std::vector<std::vector<ModeMonitor>> modes_;
  mutable Pending pending_;
  // A reference has been lent: every step is added at its end.
  mutable bool lent_ = false;
};

}  // namespace quarnelite::fdtd::monitors
