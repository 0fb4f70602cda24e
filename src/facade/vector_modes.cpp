/*
 * Adapts the caller's flat cross-section and boundary texts to the full-vector mode solver, and
 * the solver's results back to flat lists. `build` reorders the permittivities from y-major to the
 * solver's x-major cell order, then applies the boundaries and the PML. `vector_modes` builds the
 * section, checks the wavelength, runs the stoppable search, and lays each mode's six field
 * components out again y-major.
 */
#include "facade/vector_modes.hpp"

#include <string>

#include "error/try.hpp"
#include "format/quote.hpp"
#include "mode/vector/search.hpp"
#include "text/ascii.hpp"
#include "units/units.hpp"

namespace quarnelite::facade {
namespace {

using mode::vector::Edge;

Result<Edge> parse_edge(const std::string& text) {
  // Matching after lowercasing accepts any ASCII case, while the error quotes the text as given.
  const std::string name = text::ascii_lower(text);
  if (name == "zero") return Edge::Zero;
  if (name == "electric") return Edge::Electric;
  if (name == "magnetic") return Edge::Magnetic;
  return error::invalid("boundary",
                        "is \"zero\", \"electric\" or \"magnetic\", not " + format::quoted(format::excerpt(text)));
}

// A per-cell x-major list (cell (ix, iy) at ix ny + iy) laid out row-major
// by y (at iy nx + ix).
std::vector<std::complex<double>> rows_by_y(const std::vector<std::array<std::complex<double>, 3>>& cells,
                                            std::size_t component, std::size_t nx, std::size_t ny) {
  std::vector<std::complex<double>> out(nx * ny);
  for (std::size_t ix = 0; ix < nx; ++ix)
    for (std::size_t iy = 0; iy < ny; ++iy) out[iy * nx + ix] = cells[ix * ny + iy][component];
  return out;
}

}  // namespace

CrossSection CrossSection::make(std::vector<double> x_um, std::vector<double> y_um,
                                std::vector<std::complex<double>> permittivity) {
  CrossSection section;
  section.x_um = std::move(x_um);
  section.y_um = std::move(y_um);
  section.permittivity = std::move(permittivity);
  return section;
}

Result<mode::vector::CrossSection> CrossSection::build() const {
  // An empty edge list counts as zero cells instead of wrapping the unsigned subtraction below
  // zero.
  const std::size_t nx = x_um.empty() ? 0 : x_um.size() - 1;
  const std::size_t ny = y_um.empty() ? 0 : y_um.size() - 1;
  if (permittivity.size() != ny * nx)
    return error::invalid("cross-section", "needs one permittivity per cell, ny × nx = " + std::to_string(ny) +
                                               " × " + std::to_string(nx) + ", got " +
                                               std::to_string(permittivity.size()));
  std::vector<mode::vector::Permittivity> cells;
  cells.reserve(permittivity.size());
  // The solver takes cells x-major, so ix is the outer loop and each cell is picked from its
  // y-major place iy·nx + ix.
  for (std::size_t ix = 0; ix < nx; ++ix)
    for (std::size_t iy = 0; iy < ny; ++iy)
      cells.push_back(mode::vector::Permittivity::isotropic(permittivity[iy * nx + ix]));
  auto section = mode::vector::CrossSection::make(x_um, y_um, std::move(cells));
  if (!section) return section;
  std::array<Edge, 4> edges{};
  // Boundary texts are parsed only after the solver has accepted the grid, so a grid error is
  // reported ahead of a bad boundary name.
  for (std::size_t i = 0; i < 4; ++i) {
    QUARNELITE_ASSIGN_OR_RETURN(edges[i], parse_edge(boundaries[i]));
  }
  section = std::move(*section).with_boundaries(edges);
  if (!section) return section;
  return std::move(*section).with_pml({pml_um[0], pml_um[1], pml_um[2], pml_um[3], pml_strength});
}

Result<std::optional<std::vector<VectorMode>>> vector_modes(const CrossSection& section, double wavelength_um,
                                                            std::size_t count, std::optional<double> near_index,
                                                            const run::Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(const auto cs, section.build());
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(wavelength_um));
  QUARNELITE_ASSIGN_OR_RETURN(const auto found,
                              mode::vector::modes_until(cs, wavelength_um, count, near_index, stop.predicate()));
  // An empty optional from the search means it stopped; that is passed on as is, and no fields are
  // computed.
  if (!found) return std::nullopt;
  std::vector<VectorMode> out;
  out.reserve(found->size());
  for (const auto& mode : *found) {
    QUARNELITE_ASSIGN_OR_RETURN(const auto fields, mode.fields(cs));
    // The counts come from the field grid's own positions; each rows_by_y call takes one
    // component, with indices 0, 1 and 2 for x, y and z.
    const std::size_t nx = fields.x.size(), ny = fields.y.size();
    out.push_back({mode.effective_index(), mode.te_fraction(), fields.x, fields.y,
                   rows_by_y(fields.e, 0, nx, ny), rows_by_y(fields.e, 1, nx, ny), rows_by_y(fields.e, 2, nx, ny),
                   rows_by_y(fields.h, 0, nx, ny), rows_by_y(fields.h, 1, nx, ny),
                   rows_by_y(fields.h, 2, nx, ny)});
  }
  return out;
}

}  // namespace quarnelite::facade
