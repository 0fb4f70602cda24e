/*
 * Resolves [task.view] into a View: the field shown, the z cell the frames sample and the frame
 * interval. A missing field text gets a default that depends on the polarisation. A single
 * component is checked against the job's polarisation. In 3-D the requested or default plane is
 * mapped to a grid cell, while a 2-D job refuses any z_um. The first failure is returned as a task
 * error.
 */
#include "job/fdtd/view.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "numeric/saturate.hpp"

namespace quarnelite::job::fdtd {

Result<View> view_of(const std::optional<ViewSpec>& written, bool three_d, bool te, const fdfd::three::Grid3d& grid,
                     Window window_z, Window layer_z) {
  const ViewSpec view = written.value_or(ViewSpec{});
  const std::string field = view.field.value_or(three_d ? "Ey" : te ? "Hz" : "Ez");
  const auto shown = Shown::parse(field);
  if (!shown) {
    return task_fail(fmt::format("unknown view field \"{}\": Ex, Ey, Ez, Hx, Hy, Hz, |E|^2 or |H|^2",
                                 format::excerpt(field)));
  }
  if (const auto* c = std::get_if<Shown::Component>(&shown->kind)) {
    if (auto ok = in_polarization(three_d, te, c->field, c->axis, "the view's field"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // Index 0 and the layer's middle are the 2-D result; the 3-D branch overwrites both.
  View result{*shown, 0, (layer_z[0] + layer_z[1]) / 2, view.every_um};
  if (three_d) {
    const double z = view.z_um.value_or(result.z_um);
    // The cell is found by flooring; for example z0 = -1, dz = 0.05 and z = 0.11 give k =
    // floor(22.2) = 22. k stays a double so that a negative or out-of-range value is tested before
    // the cast.
    const double k = std::floor((z - grid.z0) / grid.dz);
    if (!std::isfinite(z) || !(k >= 0 && k < static_cast<double>(grid.nz))) {
      return task_fail(fmt::format("the view's z_um, {}, is outside the window's z, {} to {} um", format::shortest(z),
                                   format::shortest(window_z[0]), format::shortest(window_z[1])));
    }
    result.index = numeric::saturating_cast<Index>(k);
    result.z_um = z;
  } else if (view.z_um) {
    return task_fail("the view's z_um is for a 3D job: a 2D job is seen in its plane");
  }
  if (view.every_um && (!(*view.every_um > 0) || !std::isfinite(*view.every_um))) {
    return task_fail("the view's every_um must be positive, got " + format::shortest(*view.every_um));
  }
  return result;
}

}  // namespace quarnelite::job::fdtd
