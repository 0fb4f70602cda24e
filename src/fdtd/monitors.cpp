#include "fdtd/monitors.hpp"

#include <algorithm>
#include <cmath>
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

// Where a series' rows are read: the value at the box's (x_lo, y_lo, z_lo)
// and its twin's (null without a twin), rows along y `row` apart and along z
// `plane` apart.
struct RowSource {
  const double* main;
  const double* twin;
  std::size_t row, plane;
};

// How a series is walked: rows of `length` values, `per_plane` of them to a
// z plane. Where a source's rows lie back to back, a whole (y, x) plane is
// one row, so that a narrow box (a plane across x has rows of a cell or two)
// still runs long inner loops.
struct Walk {
  std::size_t length, per_plane;
};
Walk walk_of(const Series& s, const RowSource& source) {
  const std::size_t bx = s.box[0].size(), by = s.box[1].size();
  if (source.row == bx) return {bx * by, 1};
  return {bx, by};
}

// A series' rows (one frequency, one y and z, or one z) and how many make a
// task: about 4096 values, whole rows.
std::size_t rows_of(const Series& s, Walk w) { return w.length == 0 ? 0 : s.values.size() / w.length; }
std::size_t rows_per_task(Walk w) { return w.length == 0 ? 1 : std::max<std::size_t>(1, (4096 + w.length - 1) / w.length); }
std::size_t tasks_of(const Series& s, Walk w) { return (rows_of(s, w) + rows_per_task(w) - 1) / rows_per_task(w); }

// Adds (main[x] + i twin[x]) w to the values of rows [begin, end) of a series.
void accumulate_rows(Series& s, Walk walk, std::span<const std::complex<double>> phasors, const RowSource& source,
                     std::size_t begin, std::size_t end) {
  const std::size_t length = walk.length, by = walk.per_plane, plane = by * s.box[2].size();
  // std::complex is laid out as (re, im) pairs.
  double* out_all = reinterpret_cast<double*>(s.values.data());
  for (std::size_t g = begin; g < end; ++g) {
    const std::size_t j = g / plane, rest = g % plane;
    const std::size_t start = (rest % by) * source.row + (rest / by) * source.plane;
    const double wr = phasors[j].real(), wi = phasors[j].imag();
    double* __restrict out = out_all + 2 * g * length;
    const double* __restrict u = source.main + start;
    if (source.twin) {
      const double* __restrict v = source.twin + start;
      for (std::size_t x = 0; x < length; ++x) {
        out[2 * x] += u[x] * wr - v[x] * wi;
        out[2 * x + 1] += u[x] * wi + v[x] * wr;
      }
    } else {
      for (std::size_t x = 0; x < length; ++x) {
        out[2 * x] += u[x] * wr;
        out[2 * x + 1] += u[x] * wi;
      }
    }
  }
}

// weight e^{i 2 pi f t} per frequency: E's at times[0] first, then H's at times[1].
std::vector<std::complex<double>> phasors_of(const std::vector<double>& frequencies, std::array<double, 2> times,
                                             double weight) {
  std::vector<std::complex<double>> phasors(2 * frequencies.size());
  for (std::size_t f = 0; f < 2; ++f)
    for (std::size_t j = 0; j < frequencies.size(); ++j) {
      const double theta = (frequencies[j] * two_pi) * times[f];
      phasors[f * frequencies.size() + j] = {weight * std::cos(theta), weight * std::sin(theta)};
    }
  return phasors;
}

// One transform's share of a recording: its phasors (E's then H's) and
// where the rows of each series lie.
struct Share {
  Dft* dft;
  std::vector<std::complex<double>> phasors;
  std::vector<RowSource> sources;
};

// Every series of every share in one parallel loop: tasks of whole rows,
// numbered series after series, each writing only its own rows. One loop for
// all transforms, since a mode monitor holds a transform per frequency.
void record_series(std::span<const Share> shares) {
  struct Item {
    const Share* share;
    std::size_t k;
    Walk walk;
    std::size_t first;
  };
  std::vector<Item> items;
  std::size_t tasks = 0;
  for (const Share& share : shares)
    for (std::size_t k = 0; k < share.dft->series.size(); ++k) {
      const Walk walk = walk_of(share.dft->series[k], share.sources[k]);
      const std::size_t n = tasks_of(share.dft->series[k], walk);
      if (n == 0) continue;
      items.push_back({&share, k, walk, tasks});
      tasks += n;
    }
  pool::for_each(tasks, [&items](std::size_t t) {
    const auto after = std::upper_bound(items.begin(), items.end(), t,
                                        [](std::size_t task, const Item& item) { return task < item.first; });
    const Item& item = *(after - 1);
    Series& s = item.share->dft->series[item.k];
    const std::size_t nf = item.share->dft->frequencies.size(), per_task = rows_per_task(item.walk);
    const std::size_t first = (t - item.first) * per_task;
    const std::span<const std::complex<double>> phasors(item.share->phasors);
    accumulate_rows(s, item.walk, phasors.subspan(s.field == Field::E ? 0 : nf, nf), item.share->sources[item.k],
                    first, std::min(rows_of(s, item.walk), first + per_task));
  });
}

// Boxes narrower than this along x are copied out of the field arrays into
// `gathered` first (a step's copy of the box, once for all its frequencies),
// so that they are walked a plane a row.
constexpr std::size_t narrow = 32;

// The shares of `dfts` reading the simulation's own arrays; `gathered` holds
// the copies of narrow boxes until the recording is done.
std::vector<Share> field_shares(std::span<Dft* const> dfts, const fdfd::three::Grid3d& grid, const Fields& fields,
                                const Fields* twin, std::array<double, 2> times, double weight,
                                std::vector<double>& gathered) {
  const std::size_t nx = grid.nx, ny = grid.ny;
  const auto cells = [](const Series& s) { return s.box[0].size() * s.box[1].size() * s.box[2].size(); };
  const auto gathers = [&](const Series& s) { return s.box[0].size() < narrow && s.box[0].size() != nx; };
  std::size_t size = 0;
  for (const Dft* d : dfts)
    for (const Series& s : d->series)
      if (gathers(s)) size += cells(s) * (twin ? 2 : 1);
  if (gathered.size() < size) gathered.resize(size);
  struct Copy {
    RowSource from;
    double* main;
    double* twin;
    const Series* series;
  };
  std::vector<Copy> copies;
  std::vector<Share> shares;
  std::size_t used = 0;
  for (Dft* d : dfts) {
    Share share{d, phasors_of(d->frequencies, times, weight), {}};
    for (const Series& s : d->series) {
      const bool e = s.field == Field::E;
      const std::size_t c = fdfd::three::index(s.component);
      const std::size_t start = s.box[0].lo + nx * (s.box[1].lo + ny * s.box[2].lo);
      const RowSource from{(e ? *fields.e : *fields.h)[c].data() + start,
                           twin ? (e ? *twin->e : *twin->h)[c].data() + start : nullptr, nx, nx * ny};
      if (!gathers(s)) {
        share.sources.push_back(from);
        continue;
      }
      double* main = gathered.data() + used;
      used += cells(s);
      double* imaginary = nullptr;
      if (twin) imaginary = gathered.data() + used, used += cells(s);
      copies.push_back({from, main, imaginary, &s});
      const std::size_t bx = s.box[0].size();
      share.sources.push_back({main, imaginary, bx, bx * s.box[1].size()});
    }
    shares.push_back(std::move(share));
  }
  pool::for_each(copies.size(), [&copies](std::size_t k) {
    const Copy& copy = copies[k];
    const std::size_t bx = copy.series->box[0].size(), by = copy.series->box[1].size();
    const std::size_t bz = copy.series->box[2].size();
    for (std::size_t z = 0; z < bz; ++z)
      for (std::size_t y = 0; y < by; ++y) {
        const std::size_t from = y * copy.from.row + z * copy.from.plane, to = (z * by + y) * bx;
        std::copy_n(copy.from.main + from, bx, copy.main + to);
        if (copy.twin) std::copy_n(copy.from.twin + from, bx, copy.twin + to);
      }
  });
  return shares;
}

}  // namespace

void Dft::record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin, std::array<double, 2> times,
                 double weight) {
  std::vector<double> gathered;
  Dft* self = this;
  record_series(field_shares({&self, 1}, grid, fields, twin, times, weight, gathered));
}

std::span<const double> Dft::record_captured(std::span<const double> captured, std::array<double, 2> times,
                                             double weight) {
  std::vector<std::size_t> offsets;
  std::size_t used = 0;
  for (const Series& s : series) {
    const std::size_t cells = s.box[0].size() * s.box[1].size() * s.box[2].size();
    expect(cells <= captured.size() - used, "fewer captured values than the transforms' boxes hold");
    offsets.push_back(used);
    used += cells;
  }
  Share share{this, phasors_of(frequencies, times, weight), {}};
  for (std::size_t k = 0; k < series.size(); ++k) {
    const std::size_t bx = series[k].box[0].size();
    share.sources.push_back({captured.data() + offsets[k], nullptr, bx, bx * series[k].box[1].size()});
  }
  record_series({&share, 1});
  return captured.subspan(used);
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
  std::vector<Dft*> out;
  for (Dft& d : dfts) out.push_back(&d);
  for (Flux& f : fluxes)
    for (Flux::Plane& p : f.planes) out.push_back(&p.dft);
  for (auto& group : modes)
    for (ModeMonitor& m : group) out.push_back(&m.dft);
  return out;
}

std::vector<const Dft*> Monitors::all() const {
  std::vector<const Dft*> out;
  for (const Dft* d : const_cast<Monitors*>(this)->all()) out.push_back(d);
  return out;
}

std::vector<kernel::blocked::Tap> Monitors::taps() const {
  std::vector<kernel::blocked::Tap> out;
  for (const Dft* d : all())
    for (const Series& s : d->series)
      out.push_back({static_cast<std::uint8_t>(fdfd::three::index(s.component)),
                     {s.box[0].lo, s.box[0].hi},
                     {s.box[1].lo, s.box[1].hi},
                     {s.box[2].lo, s.box[2].hi},
                     s.field});
  return out;
}

void Monitors::record_captured(std::span<const double> captured, std::array<double, 2> times, double weight) {
  for (Dft* d : all()) captured = d->record_captured(captured, times, weight);
  expect(captured.empty(), "more captured values than the transforms' boxes hold");
}

void Monitors::record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin,
                      std::array<double, 2> times, double weight) {
  record_series(field_shares(all(), grid, fields, twin, times, weight, gathered));
}

}  // namespace quarnelite::fdtd::monitors
