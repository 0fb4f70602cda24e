/*
 * Builds the 2D grid a modes solve runs on and turns solved fields into maps scaled to a peak of
 * 1. cross_section puts x breakpoints where shapes cross the cut and z breakpoints at layer tops.
 * It refuses the grid by its memory estimate before allocating, then fills one permittivity per
 * cell with the x index outer and the z index inner. sampled reads fields with that same cell
 * order, so the two must change together. signed_field and intensity both go through sampled,
 * which picks each sample's cell by the sample's centre.
 */
#include "job/modes_maps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <vector>

#include "format/number.hpp"
#include "mode/vector/graded_nodes.hpp"
#include "numeric/saturate.hpp"
#include "pool/memory.hpp"

namespace quarnelite::job {
namespace {

using Complex = std::complex<double>;

// Both ends of the chord of a circle of radius r centred at cx, d off the
// cut, when the cut strictly crosses it.
void chord(std::vector<double>& points, double cx, double r, double d) {
  // Strict test: a cut tangent to the circle adds no nodes, and a NaN radius or offset adds none
  // either. Example: r = 5, d = 3 gives half = 4.
  if (!(r > std::abs(d))) return;
  const double half = std::sqrt(r * r - d * d);
  points.push_back(cx - half);
  points.push_back(cx + half);
}

// Samples along one axis: count and the index of the cell holding each
// sample's centre (the last node not above it, clamped to the cells).
struct Axis {
  std::size_t n = 1;
  std::vector<std::size_t> cell;
};

Axis sample_axis(double lo, double hi, double step, const std::vector<double>& nodes) {
  Axis axis;
  // The count is at least 1, even for an empty or reversed window. Example: lo 0, hi 2, step 0.5
  // gives n = 4.
  axis.n = std::max<std::size_t>(1, numeric::saturating_cast<std::size_t>(std::round((hi - lo) / step)));
  axis.cell.resize(axis.n);
  const std::size_t cells = nodes.size() - 1;
  for (std::size_t i = 0; i < axis.n; ++i) {
    // The spacing is (hi - lo) / n, not step. Continuing the example with nodes {0, 1, 2}: the
    // centres 0.25, 0.75, 1.25 and 1.75 fall in cells 0, 0, 1 and 1.
    const double at = lo + (static_cast<double>(i) + 0.5) * (hi - lo) / static_cast<double>(axis.n);
    const auto above = std::upper_bound(nodes.begin(), nodes.end(), at);
    // A centre before the first node goes to cell 0. One at or past the last node is clamped to
    // the last cell by the min below.
    const std::size_t last = above == nodes.begin() ? 0 : static_cast<std::size_t>(above - nodes.begin()) - 1;
    axis.cell[i] = std::min(last, cells - 1);
  }
  return axis;
}

// The raster of value(cell) over the window, divided by its largest
// magnitude (NaN passed over, never below the least normal double).
template <typename Value>
raster::Raster sampled(const mode::vector::CrossSection& cs, double x0, double x1, double y0, double y1, double step,
                       const Value& value) {
  const Axis ax = sample_axis(x0, x1, step, cs.x());
  const Axis ay = sample_axis(y0, y1, step, cs.y());
  const std::size_t ny_cells = cs.ny() - 1;
  std::vector<double> values(ax.n * ay.n);
  // Starting at the least normal double keeps the division finite for an all-zero field, which
  // then stays all zero.
  double peak = std::numeric_limits<double>::min();
  for (std::size_t j = 0; j < ay.n; ++j) {
    for (std::size_t i = 0; i < ax.n; ++i) {
      // Same cell order as cross_section's permittivities: the x cell times the cells per column,
      // plus the z cell.
      const double v = value(ax.cell[i] * ny_cells + ay.cell[j]);
      values[j * ax.n + i] = v;
      if (std::abs(v) > peak) peak = std::abs(v);
    }
  }
  raster::Raster out{ax.n, ay.n, x0, x1, y0, y1, {}};
  out.values.reserve(values.size());
  for (double v : values) out.values.push_back(static_cast<float>(v / peak));
  return out;
}

}  // namespace

Status check_modes_memory(double cells) {
  // Two unknowns per cell, so 1e6 cells need 1.2e10 bytes. The negated test refuses a NaN count
  // too.
  const double need = 2 * cells * bytes_per_unknown;
  const double have = static_cast<double>(pool::available_memory());
  if (!(need <= have)) {
    return task_fail(fmt::format("the cross-section's {} cells would take about {} bytes to solve ({} a cell), more "
                                 "than this machine's {} bytes of memory: take a larger step_nm or a smaller window",
                                 format::shortest(cells), format::shortest(need), 2 * bytes_per_unknown,
                                 format::shortest(have)));
  }
  return {};
}

Result<mode::vector::CrossSection> cross_section(const stack::Structure& structure, std::span<const RectSpec> rects,
                                                 std::span<const CircleSpec> circles, std::span<const RingSpec> rings,
                                                 double cut, Window x, Window z, double step, double wavelength_um) {
  const double wavelengths[] = {wavelength_um};
  // Materials are checked at this wavelength before any grid is built, so a material error comes
  // before a memory one.
  if (auto ok = check_materials(structure, wavelengths); !ok) return std::unexpected(std::move(ok.error()));
  std::vector<double> fixed;
  for (const RectSpec& r : rects) {
    // Strict test: a rectangle whose y edge lies exactly on the cut adds no x nodes.
    if (std::abs(cut - r.center_um[1]) < r.size_um[1] / 2) {
      fixed.push_back(r.center_um[0] - r.size_um[0] / 2);
      fixed.push_back(r.center_um[0] + r.size_um[0] / 2);
    }
  }
  for (const CircleSpec& c : circles) chord(fixed, c.center_um[0], c.radius_um, cut - c.center_um[1]);
  for (const RingSpec& r : rings) {
    // The ring's band spans radius ± width/2, so both its inner and outer circles add chords.
    chord(fixed, r.center_um[0], r.radius_um - r.width_um / 2, cut - r.center_um[1]);
    chord(fixed, r.center_um[0], r.radius_um + r.width_um / 2, cut - r.center_um[1]);
  }
  std::vector<double> heights{0.0};
  double top = 0;
  for (const stack::Layer& layer : structure.stack().layers()) heights.push_back(top += layer.thickness);

  std::vector<double> xs = mode::vector::graded_nodes(x[0], x[1], fixed, x[0], x[1], step, 0, step);
  std::vector<double> zs = mode::vector::graded_nodes(z[0], z[1], heights, z[0], z[1], step, 0, step);
  const double cells = static_cast<double>(xs.size() - 1) * static_cast<double>(zs.size() - 1);
  // The grid is refused here before eps is allocated. The bad_alloc catch below covers a grid that
  // passes this estimate but still can't be reserved.
  if (auto ok = check_modes_memory(cells); !ok) return std::unexpected(std::move(ok.error()));

  std::vector<mode::vector::Permittivity> eps;
  try {
    eps.reserve((xs.size() - 1) * (zs.size() - 1));
  } catch (const std::bad_alloc&) {
    return task_fail(fmt::format("the cross-section's {} cells don't fit in memory", format::shortest(cells)));
  }
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const double xc = (xs[i] + xs[i + 1]) / 2;
    for (std::size_t k = 0; k + 1 < zs.size(); ++k) {
      const double zc = (zs[k] + zs[k + 1]) / 2;
      const material::Material& m = structure.material_at(xc, cut, zc);
      auto e = m.permittivity(wavelength_um);
      if (!e) return std::unexpected(std::move(e.error()));
      eps.push_back(mode::vector::Permittivity::isotropic(*e));
    }
  }
  return mode::vector::CrossSection::make(std::move(xs), std::move(zs), std::move(eps));
}

std::pair<std::string, raster::Raster> signed_field(const mode::fields::Fields& fields,
                                                    const mode::vector::CrossSection& cs, std::string_view across,
                                                    double x0, double x1, double y0, double y1, double step) {
  double p_across = 0, p_vertical = 0;
  for (std::size_t c = 0; c < fields.e.size(); ++c) {
    p_across += fields.area[c] * std::norm(fields.e[c][0]);
    p_vertical += fields.area[c] * std::norm(fields.e[c][1]);
  }
  // A NaN in either sum makes the comparison false: the vertical one.
  const std::size_t component = fields.e.empty() || p_across >= p_vertical ? 0 : 1;
  std::string name = component == 0 ? "E" + std::string(across) : "Ez";
  // Starting at -1 lets the first cell win even when all cells are zero, and ties keep the
  // earliest cell.
  double strongest = -1;
  Complex c_max = 0;
  for (const auto& e : fields.e) {
    if (std::abs(e[component]) > strongest) {
      strongest = std::abs(e[component]);
      c_max = e[component];
    }
  }
  // Multiplying by conj(c)/|c| makes the strongest cell real and positive: c = 3i gives q = -i,
  // and 3i · -i = 3. An all-zero field keeps q = 1.
  const Complex q = std::abs(c_max) == 0 ? Complex(1) : std::conj(c_max) / std::abs(c_max);
  auto map = sampled(cs, x0, x1, y0, y1, step,
                     [&](std::size_t cell) { return (fields.e[cell][component] * q).real(); });
  return {std::move(name), std::move(map)};
}

raster::Raster intensity(const mode::fields::Fields& fields, const mode::vector::CrossSection& cs, double x0,
                         double x1, double y0, double y1, double step) {
  return sampled(cs, x0, x1, y0, y1, step, [&](std::size_t cell) {
    const auto& e = fields.e[cell];
    return std::norm(e[0]) + std::norm(e[1]) + std::norm(e[2]);
  });
}

}  // namespace quarnelite::job
