#include "fdtd/monitors.hpp"

#include <cmath>

#include <fmt/format.h>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::monitors {
namespace {

constexpr double two_pi = 6.283185307179586;

}  // namespace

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

void Dft::record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin, std::array<double, 2> times,
                 double weight) {
  std::vector<std::complex<double>> phasors(frequencies.size());
  for (Series& s : series) {
    const bool e = s.field == Field::E;
    const double t = e ? times[0] : times[1];
    for (std::size_t j = 0; j < frequencies.size(); ++j) {
      const double theta = (frequencies[j] * two_pi) * t;
      phasors[j] = {weight * std::cos(theta), weight * std::sin(theta)};
    }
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

std::vector<Dft*> Monitors::all() {
  std::vector<Dft*> out;
  for (Dft& d : dfts) out.push_back(&d);
  for (Flux& f : fluxes)
    for (Flux::Plane& p : f.planes) out.push_back(&p.dft);
  return out;
}

std::vector<const Dft*> Monitors::all() const {
  std::vector<const Dft*> out;
  for (const Dft* d : const_cast<Monitors*>(this)->all()) out.push_back(d);
  return out;
}

void Monitors::record(const fdfd::three::Grid3d& grid, const Fields& fields, const Fields* twin,
                      std::array<double, 2> times, double weight) {
  for (Dft* d : all()) d->record(grid, fields, twin, times, weight);
}

}  // namespace quarnelite::fdtd::monitors
