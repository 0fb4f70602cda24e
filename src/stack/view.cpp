// Top and side views of a structure: permittivity rasters.
#include <cmath>

#include "format/quote.hpp"
#include "pool/stop.hpp"
#include "stack/structure.hpp"
#include "units/units.hpp"

namespace quarnelite::stack {
namespace {

// Samples Re permittivity at the cell centres of [x0, x1] (columns) and
// [lo, hi] (rows), at point(x, row), row by row, polling `stop` before each
// row; the first material that does not cover the wavelength fails.
template <typename Point>
Result<std::optional<raster::Raster>> sample(const Structure& structure, double x0, double x1, double lo, double hi,
                                             double step, Point point, double wavelength_um,
                                             const std::function<bool()>& stop) {
  const auto xs = raster::centres(x0, x1, step);
  if (!xs) return std::unexpected(xs.error());
  const auto rows = raster::centres(lo, hi, step);
  if (!rows) return std::unexpected(rows.error());
  raster::Raster r;
  r.nx = xs->size();
  r.ny = rows->size();
  r.x0 = x0, r.x1 = x1, r.y0 = lo, r.y1 = hi;
  r.values.reserve(r.nx * r.ny);
  // A structure has few materials: keep the sample of the last one met, so
  // each model is evaluated once per run of equal materials.
  const material::Material* last = nullptr;
  float value = 0.0f;
  for (const double row : *rows) {
    if (stop()) return std::nullopt;
    for (const double x : *xs) {
      const auto [px, py, pz] = point(x, row);
      const material::Material& m = structure.material_at(px, py, pz);
      if (&m != last) {
        const auto eps = m.permittivity(wavelength_um);
        if (!eps) return std::unexpected(eps.error());
        value = static_cast<float>(eps->real());
        last = &m;
      }
      r.values.push_back(value);
    }
  }
  return r;
}

struct At {
  double x, y, z;
};

}  // namespace

Result<raster::Raster> Structure::top_view(std::string_view layer, double x0, double x1, double y0, double y1,
                                           double step, double wavelength_um) const {
  return pool::unstopped(top_view_until(layer, x0, x1, y0, y1, step, wavelength_um, pool::never_stop()));
}

Result<raster::Raster> Structure::side_view(double y, double x0, double x1, double z0, double z1, double step,
                                            double wavelength_um) const {
  return pool::unstopped(side_view_until(y, x0, x1, z0, z1, step, wavelength_um, pool::never_stop()));
}

Result<std::optional<raster::Raster>> Structure::top_view_until(std::string_view layer, double x0, double x1,
                                                                double y0, double y1, double step,
                                                                double wavelength_um,
                                                                const std::function<bool()>& stop) const {
  const auto span = stack_.layer(layer);
  if (!span) return error::invalid("raster", "the stack has no layer " + format::excerpt(layer));
  const double z = (span->bottom_z + span->top_z) * 0.5;
  return sample(*this, x0, x1, y0, y1, step, [z](double x, double y) { return At{x, y, z}; }, wavelength_um, stop);
}

Result<std::optional<raster::Raster>> Structure::side_view_until(double y, double x0, double x1, double z0, double z1,
                                                                 double step, double wavelength_um,
                                                                 const std::function<bool()>& stop) const {
  if (!std::isfinite(y))
    return error::invalid("raster", "the cut must be at a finite y, got " + units::Length{y}.message());
  return sample(*this, x0, x1, z0, z1, step, [y](double x, double z) { return At{x, y, z}; }, wavelength_um, stop);
}

}  // namespace quarnelite::stack
