#include "fdtd/monitors.hpp"

#include <cmath>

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

void accumulate(std::span<std::complex<double>> values, const std::array<Range, 3>& box,
                std::span<const std::complex<double>> phasors,
                const std::function<Row(std::size_t y, std::size_t z)>& row_at) {
  const std::size_t bx = box[0].size(), by = box[1].size(), bz = box[2].size();
  if (bx == 0 || by == 0 || bz == 0) return;
  const std::size_t rows = values.size() / bx;
  const std::size_t per_chunk = std::max<std::size_t>(1, (4096 + bx - 1) / bx);
  const std::size_t chunks = (rows + per_chunk - 1) / per_chunk;
  const std::size_t plane = by * bz;
  // std::complex is laid out as (re, im) pairs.
  double* out_all = reinterpret_cast<double*>(values.data());
  pool::for_each(chunks, [&](std::size_t c) {
    const std::size_t end = std::min(rows, (c + 1) * per_chunk);
    for (std::size_t g = c * per_chunk; g < end; ++g) {
      const std::size_t j = g / plane, rest = g % plane;
      const Row row = row_at(box[1].lo + rest % by, box[2].lo + rest / by);
      const double wr = phasors[j].real(), wi = phasors[j].imag();
      double* __restrict out = out_all + 2 * g * bx;
      const double* __restrict u = row.main;
      if (row.twin) {
        const double* __restrict v = row.twin;
        for (std::size_t x = 0; x < bx; ++x) {
          out[2 * x] += u[x] * wr - v[x] * wi;
          out[2 * x + 1] += u[x] * wi + v[x] * wr;
        }
      } else {
        for (std::size_t x = 0; x < bx; ++x) {
          out[2 * x] += u[x] * wr;
          out[2 * x + 1] += u[x] * wi;
        }
      }
    }
  });
}

namespace {

// weight e^{i 2 pi f t} per frequency, t the series' time of `times`.
void phasors_of(std::vector<std::complex<double>>& phasors, const std::vector<double>& frequencies, const Series& s,
                std::array<double, 2> times, double weight) {
  const double t = s.field == Field::E ? times[0] : times[1];
  phasors.resize(frequencies.size());
  for (std::size_t j = 0; j < frequencies.size(); ++j) {
    const double theta = (frequencies[j] * two_pi) * t;
    phasors[j] = {weight * std::cos(theta), weight * std::sin(theta)};
  }
}

}  // namespace

void Dft::record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin, std::array<double, 2> times,
                 double weight) {
  std::vector<std::complex<double>> phasors;
  for (Series& s : series) {
    const bool e = s.field == Field::E;
    phasors_of(phasors, frequencies, s, times, weight);
    const std::size_t c = fdfd::three::index(s.component);
    const double* main = (e ? *fields.e : *fields.h)[c].data();
    const double* imaginary = twin ? (e ? *twin->e : *twin->h)[c].data() : nullptr;
    const std::size_t x0 = s.box[0].lo, nx = grid.nx, ny = grid.ny;
    accumulate(s.values, s.box, phasors, [&](std::size_t y, std::size_t z) {
      const std::size_t start = x0 + nx * (y + ny * z);
      return Row{main + start, imaginary ? imaginary + start : nullptr};
    });
  }
}

std::span<const double> Dft::record_captured(std::span<const double> captured, std::array<double, 2> times,
                                             double weight) {
  std::vector<std::complex<double>> phasors;
  for (Series& s : series) {
    const std::size_t bx = s.box[0].size(), by = s.box[1].size(), bz = s.box[2].size();
    const std::size_t cells = bx * by * bz;
    expect(cells <= captured.size(), "fewer captured values than the transforms' boxes hold");
    phasors_of(phasors, frequencies, s, times, weight);
    const double* values = captured.data();
    const std::size_t y0 = s.box[1].lo, z0 = s.box[2].lo;
    accumulate(s.values, s.box, phasors, [&](std::size_t y, std::size_t z) {
      return Row{values + ((z - z0) * by + y - y0) * bx, nullptr};
    });
    captured = captured.subspan(cells);
  }
  return captured;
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
  for (Dft* d : all()) d->record(grid, fields, twin, times, weight);
}

}  // namespace quarnelite::fdtd::monitors
