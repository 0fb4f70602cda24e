// Silicon nitride (LPCVD) and crystalline silicon: the built-in materials.
#include "format/number.hpp"
#include "material/catalogue/entries.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Both builders ignore temperature and composition and wrap the built-in material as it is.
Result<std::vector<Material>> dormaze_builder(double, double) { return entries::wrap(material::silicon_nitride()); }
Result<std::vector<Material>> tesmor_builder(double, double) { return entries::wrap(material::silicon()); }

}  // namespace

// The coefficient table is built from the built-in material's own Sellmeier terms, so the
// displayed numbers are those actually evaluated. The get_if result is dereferenced without a
// check, so the built-in must be a Sellmeier model.
Entry entries::silicon_nitride() {
  const Material builtin = material::silicon_nitride();
  const auto& terms = builtin.model().get_if<Sellmeier>()->terms;
  std::vector<Row> rows;
  // Row i holds {i + 1, b, c}, numbered from 1 to match A_1 and λ_1 in the formula. Each
  // coefficient is formatted with format::plain.
  for (std::size_t i = 0; i < terms.size(); ++i)
    rows.push_back({std::to_string(i + 1), format::plain(terms[i].b), format::plain(terms[i].c)});

  // range_um is written here by hand rather than taken from the built-in material, and is not
  // checked against it.
  IndexModel dormaze{
      .id = "dormaze-2015",
      .name = "Dormaze et al. 2015",
      .axes = {Axis::Isotropic},
      .formula = "n^2 - 1 = \\sum_{i=1}^{2} \\frac{A_i\\,\\lambda^2}{\\lambda^2 - \\lambda_i^2}",
      .legend = "$\\lambda$ in µm; $A_i$ and $\\lambda_i$ (µm) from Eq. (1)",
      .tables = {{"Eq. (1), LPCVD Si₃N₄", {"$i$", "$A_i$", "$\\lambda_i$ (µm)"}, std::move(rows)}},
      .accuracy = "a fit to ellipsometry from 193 nm to 33 µm; the paper states no uncertainty",
      .sources = {src("dormaze-2015", "Eq. (1)")},
      .sample = "340 nm LPCVD Si₃N₄ annealed at 1200 °C on 3.1 µm of thermal SiO₂ on silicon; the range is that of "
                "the fit's use in the database (0.31 to 5.504 µm)",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = dormaze_builder,
      .range_um = {0.31, 5.504},
      .is_default = true,
  };

  // The entry is built without models, then the one model is appended, as in the other entries.
  // Its single reference key must exist in the reference table.
  Entry e{
      .id = "si3n4",
      .name = "Silicon nitride (LPCVD)",
      .formula = "Si₃N₄",
      .description = "Stoichiometric LPCVD nitride, the low-loss waveguide core of nitride photonics.",
      .crystal = amorphous("a deposited film; its index depends on the deposition"),
      .models = {},
      .tensors = centrosymmetric("∞∞m",
                                 "an isotropic amorphous film: χ⁽²⁾ and r vanish by symmetry (a χ⁽²⁾ induced by "
                                 "poling or interfaces is not a material constant)"),
      .constants = {},
      .missing = {},
      .references = references::references({"dormaze-2015"}),
      .kind = EntryKind::Amorphous,
  };
  e.models.push_back(std::move(dormaze));
  return e;
}

// The table rows are read from the built-in silicon's tabulated n(λ). The get_if<Table>() result
// is dereferenced without a check, so the built-in must be a Table model.
Entry entries::silicon() {
  const Material builtin = material::silicon();
  const auto& n = builtin.model().get_if<Table>()->n();
  std::vector<Row> rows;
  // Each row holds one wavelength in plain format and its index fixed to four decimals, in the
  // order the built-in table stores them.
  for (std::size_t i = 0; i < n.x().size(); ++i) rows.push_back({format::plain(n.x()[i]), format::fixed(n.y()[i], 4)});

  // range_um {1.2, 14.0} is stated here by hand as the table's span; it is not read from n.x().
  IndexModel tesmor{
      .id = "tesmor-1980",
      .name = "Tesmor 1980",
      .axes = {Axis::Isotropic},
      .formula = "n(\\lambda) \\text{ tabulated; natural cubic spline in } \\lambda",
      .legend = "$\\lambda$ in µm; $n$ at 293 K from Table 1",
      .tables = {{"Table 1, crystalline silicon at 293 K", {"$\\lambda$ (µm)", "$n$"}, std::move(rows)}},
      .accuracy = "±2e-4 (Tesmor's stated uncertainty)",
      .sources = {src("tesmor-1980", "Table 1, 293 K")},
      .sample = "crystalline silicon at 293 K; the range is the table's, from 1.2 µm (near the indirect gap) to 14 µm",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = tesmor_builder,
      .range_um = {1.2, 14.0},
      .is_default = true,
  };

  // The crystal and tensor texts both describe the same point group, "m-3m", given twice, once per
  // field.
  Entry e{
      .id = "si",
      .name = "Silicon",
      .formula = "Si",
      .description = "Crystalline silicon, the core of silicon photonics; centrosymmetric, so its bulk has no χ⁽²⁾ or "
                     "Pockels effect in the electric-dipole approximation.",
      .crystal = Crystal{"m-3m", "Fd-3m (No. 227)", "diamond", std::nullopt,
                         "inhomogeneous strain, surfaces and a static field each give an effective χ⁽²⁾ that depends "
                         "on the device (the symmetry tag)",
                         true, CrystalSystem::Cubic},
      .models = {},
      .tensors = centrosymmetric("m-3m",
                                 "the diamond structure has a centre of inversion: the bulk χ⁽²⁾ and r vanish in the "
                                 "electric-dipole approximation (the symmetry tag has what remains: surfaces, strain "
                                 "gradients, a static field)"),
      .constants = {},
      .missing = {},
      .references = references::references({"tesmor-1980"}),
      .kind = EntryKind::Semiconductor,
  };
  // The Tesmor table is the only index model, and it is marked default.
  e.models.push_back(std::move(tesmor));
  return e;
}

}  // namespace quarnelite::material::catalogue
