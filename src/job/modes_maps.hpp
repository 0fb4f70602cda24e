#pragma once
// The cross-section of a modes job and the maps of its modes. Coordinates
// are the guide's frame: x across the guide, y along it, z the height; the
// cross-section's second axis is z.
// Pure functions; any thread.
#include <span>
#include <string>
#include <utility>

#include "error/error.hpp"
#include "job/checks.hpp"
#include "job/shapes.hpp"
#include "mode/fields.hpp"
#include "mode/vector/cross_section.hpp"
#include "raster/raster.hpp"
#include "stack/structure.hpp"

namespace quarnelite::job {

// Bytes a full-vector solve takes per unknown; a cross-section has two
// unknowns a cell.
inline constexpr double bytes_per_unknown = 6000;

// Refuses (task error) a grid of `cells` cells whose solve would take more
// than the memory the process may have (pool::available_memory) at
// bytes_per_unknown.
Status check_modes_memory(double cells);

// The structure cut at y = cut: x nodes on every shape edge strictly
// crossing the cut, z nodes on 0 and every layer top, cells of about `step`
// between them; one isotropic permittivity per cell from the material at
// its centre. Errors: check_materials, the memory refusal above, and
// CrossSection::make's.
Result<mode::vector::CrossSection> cross_section(const stack::Structure& structure, std::span<const RectSpec> rects,
                                                 std::span<const CircleSpec> circles, std::span<const RingSpec> rings,
                                                 double cut, Window x, Window z, double step, double wavelength_um);

// The stronger transverse E component ("E" + across letter, or "Ez"),
// phased so its strongest cell is real and positive, sampled at the centres
// of a uniform raster over [x0, x1] x [y0, y1] and scaled to a peak of 1.
std::pair<std::string, raster::Raster> signed_field(const mode::fields::Fields& fields,
                                                    const mode::vector::CrossSection& cs, std::string_view across,
                                                    double x0, double x1, double y0, double y1, double step);

// |E|^2 on the same raster, scaled to a peak of 1.
raster::Raster intensity(const mode::fields::Fields& fields, const mode::vector::CrossSection& cs, double x0,
                         double x1, double y0, double y1, double step);

}  // namespace quarnelite::job
