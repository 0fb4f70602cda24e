#include "fdtd/monitors.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "fdtd/waveform.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::monitors {

bool Series::contains(const std::array<std::size_t, 3>& cell) const {
  for (std::size_t a = 0; a < 3; ++a)
    if (cell[a] < box[a].lo || cell[a] >= box[a].hi) return false;
  return true;
}

namespace {

// weight e^{i 2 pi f t} per frequency: E's at times[0] first, then H's at times[1].
void phasors_of(const std::vector<double>& frequencies, std::array<double, 2> times, double weight,
                std::complex<double>* out) {
  for (std::size_t f = 0; f < 2; ++f)
    for (std::size_t j = 0; j < frequencies.size(); ++j) {
      const double theta = (frequencies[j] * two_pi) * times[f];
      out[f * frequencies.size() + j] = {weight * std::cos(theta), weight * std::sin(theta)};
    }
}

// The steps waiting for one run of sums: step k's values of a box start at
// main + k stride (and twin + k stride), its phasor is (re[k], im[k]).
struct Steps {
  const double* main;
  const double* twin;
  std::size_t stride, count;
  const double* re;
  const double* im;
};

// Adds the steps to the sum (re, im) of cell x0, one step after another:
// re += u wr - v wi, im += u wi + v wr.
template <bool Twin>
void add_one(double* out, const Steps& s, std::size_t x0) {
  double re = out[2 * x0], im = out[2 * x0 + 1];
  for (std::size_t k = 0; k < s.count; ++k) {
    const double u = s.main[k * s.stride + x0], a = s.re[k], b = s.im[k];
    if constexpr (Twin) {
      // u a + v (-b) rather than u a - v b, as add_blocks does: the same
      // bits, and g++ 12 turns the complex product's usual form into a fused
      // multiply-add even with contraction off.
      const double v = s.twin[k * s.stride + x0], minus_b = -b;
      re += u * a + v * minus_b;
      im += u * b + v * a;
    } else {
      re += u * a;
      im += u * b;
    }
  }
  out[2 * x0] = re, out[2 * x0 + 1] = im;
}

// Eight sums as (re, im) pairs in two vectors; eight field values.
using Eight = double __attribute__((vector_size(64)));

Eight load(const double* p) {
  Eight v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// add_one for the 8 Blocks cells from x0, real and imaginary parts apart
// while the steps are added; several blocks at once keep the adders busy.
// With a twin, u wr + v (-wi) is u wr - v wi to the last bit.
template <bool Twin, std::size_t Blocks>
void add_blocks(double* out, const Steps& s, std::size_t x0) {
  Eight re[Blocks], im[Blocks];
  for (std::size_t q = 0; q < Blocks; ++q) {
    const Eight low = load(out + 2 * x0 + 16 * q), high = load(out + 2 * x0 + 16 * q + 8);
    re[q] = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
    im[q] = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
  }
  for (std::size_t k = 0; k < s.count; ++k) {
    const double a = s.re[k], b = s.im[k];
    const double* u = s.main + k * s.stride + x0;
    for (std::size_t q = 0; q < Blocks; ++q) {
      if constexpr (Twin) {
        const Eight v = load(s.twin + k * s.stride + x0 + 8 * q);
        re[q] += load(u + 8 * q) * a + v * -b;
        im[q] += load(u + 8 * q) * b + v * a;
      } else {
        re[q] += load(u + 8 * q) * a;
        im[q] += load(u + 8 * q) * b;
      }
    }
  }
  for (std::size_t q = 0; q < Blocks; ++q) {
    const Eight first = __builtin_shufflevector(re[q], im[q], 0, 8, 1, 9, 2, 10, 3, 11);
    const Eight second = __builtin_shufflevector(re[q], im[q], 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(out + 2 * x0 + 16 * q, &first, sizeof first);
    std::memcpy(out + 2 * x0 + 16 * q + 8, &second, sizeof second);
  }
}

template <bool Twin>
void add_steps(double* out, const Steps& s, std::size_t n) {
  std::size_t x = 0;
  for (; x + 32 <= n; x += 32) add_blocks<Twin, 4>(out, s, x);
  for (; x + 8 <= n; x += 8) add_blocks<Twin, 1>(out, s, x);
  for (; x < n; ++x) add_one<Twin>(out, s, x);
}

// The cells of a task: their values of up to 64 steps, 32 KiB (twice with
// a twin), stay in the nearest caches while every sum of the box takes them.
constexpr std::size_t task_cells = 64;
// The buffer holds at most this many steps, and at most this many values.
constexpr std::size_t most_steps = 64;
constexpr std::size_t buffer_values = std::size_t{1} << 21;

std::size_t cells_of(const std::array<Range, 3>& box) { return box[0].size() * box[1].size() * box[2].size(); }

}  // namespace

const std::vector<Dft>& Monitors::dfts() const {
  lend();
  return dfts_;
}

const std::vector<Flux>& Monitors::fluxes() const {
  lend();
  return fluxes_;
}

const std::vector<std::vector<ModeMonitor>>& Monitors::modes() const {
  lend();
  return modes_;
}

std::size_t Monitors::add(Dft dft) {
  flush();
  pending_.count = 0, pending_.capacity = 0;
  dfts_.push_back(std::move(dft));
  return dfts_.size() - 1;
}

std::size_t Monitors::add(Flux flux) {
  flush();
  pending_.count = 0, pending_.capacity = 0;
  fluxes_.push_back(std::move(flux));
  return fluxes_.size() - 1;
}

std::size_t Monitors::add(std::vector<ModeMonitor> group) {
  flush();
  pending_.count = 0, pending_.capacity = 0;
  modes_.push_back(std::move(group));
  return modes_.size() - 1;
}

void Monitors::plan(bool twin) const {
  Pending& p = pending_;
  p.sources.clear();
  p.source_of.clear();
  p.captured_at.clear();
  p.twin = twin;
  p.per_step = 0;
  std::size_t captured = 0;
  for (const Dft* d : transforms())
    for (const Series& s : d->series) {
      const std::size_t c = fdfd::three::index(s.component);
      std::size_t k = 0;
      while (k < p.sources.size() &&
             !(p.sources[k].field == s.field && p.sources[k].component == c && p.sources[k].box == s.box))
        ++k;
      if (k == p.sources.size()) {
        p.sources.push_back({s.field, c, s.box, p.per_step});
        p.captured_at.push_back(captured);
        p.per_step += cells_of(s.box) * (twin ? 2 : 1);
      }
      p.source_of.push_back(k);
      captured += cells_of(s.box);
    }
  p.capacity = std::clamp<std::size_t>(buffer_values / std::max<std::size_t>(p.per_step, 1), 1, most_steps);
  p.values.resize(p.capacity * p.per_step);
  p.times.resize(p.capacity);
  p.weights.resize(p.capacity);
  p.count = 0;
}

void Monitors::add_step(std::array<double, 2> times, double weight) {
  pending_.times[pending_.count] = times;
  pending_.weights[pending_.count] = weight;
  if (++pending_.count == pending_.capacity || lent_) flush();
}

void Monitors::record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin,
                      std::array<double, 2> times, double weight) {
  if (pending_.count > 0 && pending_.twin != (twin != nullptr)) flush();
  if (pending_.count == 0) plan(twin != nullptr);
  Pending& p = pending_;
  const std::size_t nx = grid.nx, ny = grid.ny;
  double* block = p.values.data() + p.count * p.per_step;
  pool::for_each(p.sources.size(), [&](std::size_t k) {
    const Source& source = p.sources[k];
    const bool e = source.field == Field::E;
    const std::size_t bx = source.box[0].size(), by = source.box[1].size(), bz = source.box[2].size();
    const std::size_t start = source.box[0].lo + nx * (source.box[1].lo + ny * source.box[2].lo);
    const std::size_t cells = bx * by * bz;
    const double* from[2] = {(e ? *fields.e : *fields.h)[source.component].data() + start,
                             twin ? (e ? *twin->e : *twin->h)[source.component].data() + start : nullptr};
    for (std::size_t part = 0; part < (twin ? 2u : 1u); ++part) {
      double* to = block + source.offset + part * cells;
      for (std::size_t z = 0; z < bz; ++z)
        for (std::size_t y = 0; y < by; ++y)
          std::copy_n(from[part] + (y + z * ny) * nx, bx, to + (z * by + y) * bx);
    }
  });
  add_step(times, weight);
}

void Monitors::record_captured(std::span<const double> captured, std::array<double, 2> times, double weight) {
  if (pending_.count > 0 && pending_.twin) flush();
  if (pending_.count == 0) plan(false);
  Pending& p = pending_;
  std::size_t needed = 0;
  for (const Dft* d : transforms())
    for (const Series& s : d->series) needed += cells_of(s.box);
  expect(captured.size() >= needed, "fewer captured values than the transforms' boxes hold");
  expect(captured.size() == needed, "more captured values than the transforms' boxes hold");
  double* block = p.values.data() + p.count * p.per_step;
  for (std::size_t k = 0; k < p.sources.size(); ++k)
    std::copy_n(captured.data() + p.captured_at[k], cells_of(p.sources[k].box), block + p.sources[k].offset);
  add_step(times, weight);
}

// Every sum in one parallel loop: tasks of task_cells cells of a box, each
// adding the steps to every sum that reads those cells and to nothing else.
void Monitors::flush() const {
  Pending& p = pending_;
  if (p.count == 0) return;
  const std::vector<Dft*> transforms = this->transforms();
  // Phasors per transform: for each step, E's then H's; then split into real
  // and imaginary columns of count values per (field, frequency).
  std::vector<std::size_t> phasor_at;
  std::size_t phasor_size = 0;
  for (const Dft* d : transforms) phasor_at.push_back(phasor_size), phasor_size += 4 * d->frequencies.size() * p.count;
  std::vector<double> phasors(phasor_size);
  std::vector<std::complex<double>> one;
  for (std::size_t t = 0; t < transforms.size(); ++t) {
    const std::size_t nf = transforms[t]->frequencies.size();
    one.resize(2 * nf);
    for (std::size_t k = 0; k < p.count; ++k) {
      phasors_of(transforms[t]->frequencies, p.times[k], p.weights[k], one.data());
      for (std::size_t j = 0; j < 2 * nf; ++j) {
        double* column = phasors.data() + phasor_at[t] + 2 * j * p.count;
        column[k] = one[j].real();
        column[p.count + k] = one[j].imag();
      }
    }
  }
  // Per box, the sums that read it: a frequency of a series.
  struct Sums {
    std::complex<double>* values;
    const double* phasors;  // re columns then im columns of count values
  };
  std::vector<std::vector<Sums>> readers(p.sources.size());
  std::size_t index = 0;
  for (std::size_t t = 0; t < transforms.size(); ++t) {
    Dft* d = transforms[t];
    const std::size_t nf = d->frequencies.size();
    for (Series& s : d->series) {
      const std::size_t k = p.source_of[index++], length = cells_of(s.box);
      const double* columns = phasors.data() + phasor_at[t] + (s.field == Field::E ? 0 : 2 * nf * p.count);
      for (std::size_t j = 0; j < nf; ++j) readers[k].push_back({s.values.data() + j * length, columns + 2 * j * p.count});
    }
  }
  // Tasks of a box's cells, small enough that their steps stay in the
  // nearest cache while every sum of the box takes them.
  std::vector<std::size_t> first(p.sources.size() + 1, 0);
  for (std::size_t k = 0; k < p.sources.size(); ++k)
    first[k + 1] = first[k] + (cells_of(p.sources[k].box) + task_cells - 1) / task_cells;
  pool::for_each(first.back(), [&](std::size_t task) {
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), task) - first.begin()) - 1;
    const Source& source = p.sources[k];
    const std::size_t cells = cells_of(source.box);
    const std::size_t x0 = (task - first[k]) * task_cells, x1 = std::min(cells, x0 + task_cells);
    const double* main = p.values.data() + source.offset + x0;
    for (const Sums& sums : readers[k]) {
      const Steps steps{main, p.twin ? main + cells : nullptr, p.per_step, p.count, sums.phasors,
                        sums.phasors + p.count};
      double* out = reinterpret_cast<double*>(sums.values + x0);
      if (p.twin)
        add_steps<true>(out, steps, x1 - x0);
      else
        add_steps<false>(out, steps, x1 - x0);
    }
  });
  p.count = 0;
}

std::optional<std::complex<double>> Dft::value(Field field, fdfd::three::Axis component,
                                               const std::array<std::size_t, 3>& cell, std::size_t frequency) const {
  if (frequency >= frequencies.size()) panic(fmt::format("no frequency {}", frequency));
  for (const Series& s : series) {
    if (s.field != field || s.component != component || !s.contains(cell)) continue;
    const std::size_t bx = s.box[0].size(), by = s.box[1].size(), bz = s.box[2].size();
    return s.values[((frequency * bz + cell[2] - s.box[2].lo) * by + cell[1] - s.box[1].lo) * bx + cell[0] -
                    s.box[0].lo];
  }
  return std::nullopt;
}

namespace {

std::string axis_name(std::size_t a) { return fdfd::three::debug(static_cast<fdfd::three::Axis>(a)); }

// The tangential axes of a plane: t1 follows the normal cyclically, t2 after it.
std::array<std::size_t, 2> tangential(fdfd::three::Axis normal) {
  return {fdfd::three::index(fdfd::three::next(normal)), fdfd::three::index(fdfd::three::after_next(normal))};
}

}  // namespace

Status FluxPlane::check(const std::array<std::size_t, 3>& sizes) const {
  const std::size_t a = fdfd::three::index(normal);
  // node + 1 < n, written so that the largest node cannot wrap around.
  if (node >= sizes[a] || node + 1 >= sizes[a])
    return std::unexpected(error::Error::invalid(
        "fdtd", fmt::format("a flux plane after node {} along {} needs node {} on the grid", node, axis_name(a),
                            static_cast<unsigned __int128>(node) + 1)));
  const auto t = tangential(normal);
  for (std::size_t slot = 0; slot < 2; ++slot) {
    if (!window[slot]) continue;
    const auto [lo, hi] = *window[slot];
    if (!(lo < hi && hi < sizes[t[slot]]))
      return std::unexpected(error::Error::invalid(
          "fdtd", fmt::format("a flux plane's window along {} must run from one half-plane to a later one on the "
                              "grid, got {} to {} of {}",
                              axis_name(t[slot]), lo, hi, sizes[t[slot]])));
  }
  return {};
}

std::vector<Series> FluxPlane::series(const std::array<std::size_t, 3>& sizes, std::size_t frequency_count) const {
  const std::size_t a = fdfd::three::index(normal);
  const auto t = tangential(normal);
  std::vector<Series> out;
  for (Field field : {Field::E, Field::H})
    for (std::size_t slot = 0; slot < 2; ++slot) {
      Series s{field, static_cast<fdfd::three::Axis>(t[slot]), {}, {}};
      s.box[a] = {node, node + (field == Field::E ? 2 : 1)};
      for (std::size_t w = 0; w < 2; ++w)
        s.box[t[w]] = window[w] ? Range{window[w]->lo, window[w]->hi + 1} : Range{0, sizes[t[w]]};
      s.values.assign(frequency_count * s.box[0].size() * s.box[1].size() * s.box[2].size(), 0.0);
      out.push_back(std::move(s));
    }
  return out;
}

double FluxPlane::flux(const fdfd::three::Grid3d& grid, const Dft& dft, std::size_t frequency) const {
  if (frequency >= dft.frequencies.size()) panic(fmt::format("no frequency {}", frequency));
  expect(!dft.series.empty(), "the flux plane's transforms");
  const std::array<std::size_t, 3> sizes{grid.nx, grid.ny, grid.nz};
  const std::array<double, 3> steps{grid.dx, grid.dy, grid.dz};
  const std::size_t a = fdfd::three::index(normal);
  const auto t = tangential(normal);
  // Along axis t[w] at index s: trapezoid weights where the product's E
  // component points along that axis (samples at half-planes), midpoint
  // weights along the other (samples at nodes); 1 throughout without a window.
  const auto weight = [&](std::size_t w, std::size_t s, bool along) {
    if (!window[w]) return 1.0;
    const auto [lo, hi] = *window[w];
    if (along) return lo < s && s < hi ? 1.0 : (s == lo || s == hi ? 0.5 : 0.0);
    return lo < s && s <= hi ? 1.0 : 0.0;
  };
  const auto lookup = [&](Field field, std::size_t component, const std::array<std::size_t, 3>& cell) {
    const auto v = dft.value(field, static_cast<fdfd::three::Axis>(component), cell, frequency);
    expect(v.has_value(), "the flux plane's transforms");
    return *v;
  };
  const std::size_t first[2] = {window[0] ? window[0]->lo : 0, window[1] ? window[1]->lo : 0};
  const std::size_t last[2] = {window[0] ? window[0]->hi : sizes[t[0]] - 1, window[1] ? window[1]->hi : sizes[t[1]] - 1};
  double sum = 0;
  // (E t1, H t2, +1/2), then (E t2, H t1, -1/2).
  for (std::size_t term = 0; term < 2; ++term) {
    const std::size_t e_slot = term, h_slot = 1 - term;
    const double coefficient = term == 0 ? 0.5 : -0.5;
    for (std::size_t s2 = first[1]; s2 <= last[1]; ++s2)
      for (std::size_t s1 = first[0]; s1 <= last[0]; ++s1) {
        const double w = weight(0, s1, e_slot == 0) * weight(1, s2, e_slot == 1);
        if (w == 0) continue;
        std::array<std::size_t, 3> cell{};
        cell[a] = node;
        cell[t[0]] = s1;
        cell[t[1]] = s2;
        const std::complex<double> e0 = lookup(Field::E, t[e_slot], cell);
        const std::complex<double> h = lookup(Field::H, t[h_slot], cell);
        cell[a] = node + 1;
        const std::complex<double> e1 = lookup(Field::E, t[e_slot], cell);
        const std::complex<double> mean = (e0 + e1) * 0.5;
        sum += w * coefficient * (h.real() * mean.real() + h.imag() * mean.imag());
      }
  }
  return sum * steps[t[0]] * steps[t[1]];
}

std::vector<Dft*> Monitors::all() {
  lend();
  return transforms();
}

std::vector<const Dft*> Monitors::all() const {
  lend();
  const auto list = transforms();
  return {list.begin(), list.end()};
}

std::vector<Dft*> Monitors::transforms() const {
  std::vector<Dft*> out;
  for (Dft& d : dfts_) out.push_back(&d);
  for (Flux& f : fluxes_)
    for (Flux::Plane& p : f.planes) out.push_back(&p.dft);
  for (auto& group : modes_)
    for (ModeMonitor& m : group) out.push_back(&m.dft);
  return out;
}

std::vector<kernel::blocked::Tap> Monitors::taps() const {
  std::vector<kernel::blocked::Tap> out;
  for (const Dft* d : transforms())
    for (const Series& s : d->series)
      out.push_back({static_cast<std::uint8_t>(fdfd::three::index(s.component)),
                     {s.box[0].lo, s.box[0].hi},
                     {s.box[1].lo, s.box[1].hi},
                     {s.box[2].lo, s.box[2].hi},
                     s.field});
  return out;
}

}  // namespace quarnelite::fdtd::monitors
