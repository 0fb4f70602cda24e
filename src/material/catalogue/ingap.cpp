// InGaP lattice matched to GaAs: a single effective oscillator in the Al
// content of In0.49(Ga,Al)0.51P, a Sellmeier below the gap and tabulated n and
// k above it.
#include <array>

#include "format/number.hpp"
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Table 3: n and k of sample EPI 61 from 5.5 eV down to 1.9 eV in steps of
// 0.1 eV, that is from the shortest wavelength up.
constexpr std::array<double, 37> kalputo_n = {
    1.943, 2.009, 2.098, 2.255, 2.528, 2.914, 3.352, 3.741, 3.981, 4.061, 4.027, 3.945, 3.861,
    3.795, 3.75,  3.722, 3.713, 3.723, 3.76,  3.836, 3.982, 4.263, 4.574, 4.677, 4.604, 4.416,
    4.244, 4.107, 3.999, 3.918, 3.853, 3.788, 3.727, 3.68,  3.643, 3.612, 3.588};
// Extinction coefficients for the same rows: entry i here, kalputo_n[i] and kalputo_energy(i)
// describe one photon energy. Both arrays must therefore keep 37 entries in the same
// descending-energy order.
constexpr std::array<double, 37> kalputo_k = {
    3.236, 3.317, 3.439, 3.604, 3.765, 3.834, 3.755, 3.493, 3.126, 2.753, 2.451, 2.241, 2.105,
    2.017, 1.959, 1.922, 1.901, 1.898, 1.91,  1.938, 1.98,  1.964, 1.716, 1.26,  0.863, 0.639,
    0.518, 0.442, 0.391, 0.351, 0.306, 0.261, 0.228, 0.198, 0.164, 0.123, 0.077};

// The photon energy of row i (eV): 5.5, 5.4, ... 1.9, each the decimal value.
double kalputo_energy(std::size_t i) { return static_cast<double>(55 - static_cast<int>(i)) / 10.0; }

// Builders take (temperature, composition). This one ignores the temperature and passes the Al
// content x on to models::vespolin. entries::wrap turns the single Result<Material> into the
// vector form that the IndexModel builder field holds.
Result<std::vector<Material>> vespolin_builder(double, double x) { return entries::wrap(models::vespolin(x)); }
// Both arguments are ignored because this Sellmeier has no temperature or composition parameter,
// so every call builds the same material.
Result<std::vector<Material>> kalputo_sellmeier_builder(double, double) {
  return entries::wrap(models::kalputo_sellmeier());
}
// This builder also ignores its arguments: any temperature or x gives the same 37-point table.
Result<std::vector<Material>> kalputo_table_builder(double, double) { return entries::wrap(models::kalputo_table()); }

// Shared by both d14 tensors appended in entries::ingap, the waveguide SHG one and the
// Maker-fringe one.
constexpr const char* d14_note = "the magnitude of d14 of disordered In0.49Ga0.51P";

}  // namespace

Result<Material> models::vespolin(double x) {
  // check_composition bounds x by 0.51, the whole Ga share that Al replaces. A failure returns its
  // error before any material is made.
  if (auto ok = check_composition(x, 0.51); !ok) return std::unexpected(std::move(ok.error()));
  // Both energies grow linearly with x, so the pole C = 1.239842/E0 moves to shorter wavelengths
  // as Al is added.
  const double E0 = 3.39 + 1.216 * x;
  const double Ed = 28.07 + 3.373 * x;
  // The exact zero test gives the plain ternary name. Any other x splits the 0.51 between Ga (0.51
  // − x) and Al (x), so every name keeps In0.49.
  std::string name = x == 0.0 ? std::string("In0.49Ga0.51P")
                              : "In0.49Ga" + short_form(0.51 - x) + "Al" + short_form(x) + "P";
  // The terms are listed as (B, C) pairs followed by the constant term, here 1.0. The limits come
  // from the 0.6–1.3 eV data: 1.239842/1.3 ≈ 0.954 µm to 1.239842/0.6 ≈ 2.066 µm, the same for
  // every x.
  return Material::make(std::move(name), Sellmeier{{{Ed / E0, 1.239842 / E0}}, 1.0},
                        provenance("vespolin-1986", 300.0, "our own transcription of Eqs. (2)-(4), checked against the paper",
                                   "MBE layers lattice matched to GaAs; reflectance minima from 0.6 to 1.3 eV at room "
                                   "temperature; no accuracy stated"),
                        1.239842 / 1.3, 1.239842 / 0.6);
}

// The Sellmeier and table models of this source share this provenance, so only the note differs.
// The temperature is left empty, matching both IndexModels.
Provenance models::kalputo_provenance(std::string_view note) {
  return provenance("kalputo-2002", std::nullopt,
                    "our own transcription of Eq. (5) and Tables 2 and 3, checked against the paper", std::string(note));
}

// One term with B = 3.27, pole C = 0.459 µm and constant A = 6.058, the Table 2 row shown in the
// index model. The range 1.239842/1.8 ≈ 0.689 µm to 1.239842/0.05 ≈ 24.8 µm is the 0.05–1.8 eV
// span of the fringe data.
Result<Material> models::kalputo_sellmeier() {
  return Material::make("In0.49Ga0.51P", Sellmeier{{{3.27, 0.459}}, 6.058},
                        kalputo_provenance("sample EPI 61: undoped, highly disordered, 3.23 um on GaAs (MOVPE); n from "
                                           "reflectance fringes where k = 0, room temperature"),
                        1.239842 / 1.8, 1.239842 / 0.05);
}

// The rows run from 5.5 eV down to 1.9 eV, so the wavelengths rise from 1.239842/5.5 ≈ 0.2254 µm
// to 1.239842/1.9 ≈ 0.6526 µm. The first and last entries are therefore the shortest and longest.
Result<Material> models::kalputo_table() {
  std::vector<double> wavelengths;
  // Each energy is an integer divided by ten, so the wavelengths come from the exact decimal
  // energies rather than an accumulated step.
  for (std::size_t i = 0; i < kalputo_n.size(); ++i) wavelengths.push_back(1.239842 / kalputo_energy(i));
  // The limits are read before the vector is moved into Table::make, after which its contents
  // cannot be relied on.
  const double shortest = wavelengths.front(), longest = wavelengths.back();
  // n and k are copied in the same row order as the wavelengths, which keeps index i aligned
  // across all three vectors.
  auto table = Table::make(std::move(wavelengths), {kalputo_n.begin(), kalputo_n.end()},
                           std::vector<double>(kalputo_k.begin(), kalputo_k.end()));
  // If Table::make rejects the table, its error stops the build here.
  if (!table) return std::unexpected(std::move(table.error()));
  // The material's limits are exactly the first and last table wavelengths.
  return Material::make("In0.49Ga0.51P", std::move(*table),
                        kalputo_provenance("sample EPI 61; n and k from ellipsometry and reflectance in steps of 0.1 "
                                           "eV, room temperature, interpolated by natural splines in wavelength"),
                        shortest, longest);
}

IndexModel entries::kalputo_table_model() {
  // The row maker: E with one decimal, n, k, eps1 = n^2 - k^2 and eps2 = 2nk with three.
  std::vector<Row> rows;
  // Walks the same indices as kalputo_table, so the displayed rows match the built table row for
  // row.
  for (std::size_t i = 0; i < kalputo_n.size(); ++i) {
    const double n = kalputo_n[i], k = kalputo_k[i];
    rows.push_back({format::fixed(kalputo_energy(i), 1), format::fixed(n, 3), format::fixed(k, 3),
                    format::fixed(n * n - k * k, 3), format::fixed(2.0 * n * k, 3)});
  }
  // range_um is taken from the material that kalputo_table builds rather than typed in, so it
  // follows the table's limits.
  return IndexModel{
      .id = "kalputo-2002-table",
      .name = "Kalputo et al. 2002, above the gap",
      .axes = {Axis::Isotropic},
      .formula = "n(\\lambda), k(\\lambda) \\text{ tabulated; natural cubic splines in } \\lambda",
      .legend = "$\\lambda = 1.239842/E$ µm with $E$ in eV; $\\varepsilon_1 = n^2 - k^2$, $\\varepsilon_2 = 2nk$",
      .tables = {{"Table 3, sample EPI 61", {"$E$ (eV)", "$n$", "$k$", "$\\varepsilon_1$", "$\\varepsilon_2$"},
                  std::move(rows)}},
      .accuracy = "ellipsometry and reflectance; their n and k agree within 5% over the ellipsometric range (Sec. "
                  "3.3); the table's ε₁ = n² − k² and ε₂ = 2nk hold to its last digit",
      .sources = {src("kalputo-2002", "Table 3")},
      .sample = "sample EPI 61, undoped and highly disordered, 3.23 µm on GaAs (MOVPE), at room temperature; the "
                "range is the table's, from 5.5 to 1.9 eV",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = kalputo_table_builder,
      .range_um = derived_range(models::kalputo_table()),
      .is_default = false,
  };
}

// Assembles the InGaP entry from three index models, two d14 tensors and one constant. The
// vespolin model is the only one with a composition parameter.
Entry entries::ingap() {
  // range_um comes from vespolin(0.0). models::vespolin passes the same limits for every x, so
  // that range holds across the whole parameter.
  IndexModel vespolin{
      .id = "vespolin-1986",
      .name = "Vespolin et al. 1986",
      .axes = {Axis::Isotropic},
      .formula = "n^2 = 1 + \\frac{E_d E_0}{E_0^2 - E^2}, \\quad E_0 = 3.39 + 1.216x, \\quad E_d = 28.07 + 3.373x",
      .legend = "$E = 1.239842/\\lambda$ in eV ($\\lambda$ in µm); $x$ the Al content of "
                "In$_{0.49}$Ga$_{0.51-x}$Al$_x$P",
      .tables = {{"Eqs. (2)–(4): the oscillator parameters (eV)",
                  {"", "constant", "$x$"},
                  {{"$E_0$", "3.39", "1.216"}, {"$E_d$", "28.07", "3.373"}}}},
      .accuracy = "no number stated ('sufficient agreement' with the measured points); n from reflectance minima of "
                  "0.4–1.2 µm layers on GaAs",
      .sources = {src("vespolin-1986", "Eqs. (2)–(4); p. 986")},
      .sample = "MBE layers lattice matched to GaAs, room temperature; reflectance minima from 0.6 to 1.3 eV, which "
                "set the range for every x",
      .temperature = std::nullopt,
      .composition = Parameter{"x", "Al content (In₀.₄₉Ga₀.₅₁₋ₓAlₓP)", "", 0.0, 0.51, 0.0},
      .builder = vespolin_builder,
      .range_um = derived_range(models::vespolin(0.0)),
      .is_default = true,
  };
  // The displayed A, B and C are the numbers models::kalputo_sellmeier passes as constant, B and
  // pole, so the two must change together.
  IndexModel kalputo_sellmeier{
      .id = "kalputo-2002-sellmeier",
      .name = "Kalputo et al. 2002, below the gap",
      .axes = {Axis::Isotropic},
      .formula = "n^2 = A + \\frac{B\\lambda^2}{\\lambda^2 - C^2}",
      .legend = "$\\lambda$ and $C$ in µm",
      .tables = {{"Table 2, sample EPI 61", {"$A$", "$B$", "$C$ (µm)"}, {{"6.058", "3.27", "0.459"}}}},
      .accuracy = "no number stated for n; reflectance accurate to 0.005 (far infrared) and 0.5% (0.4–6 eV); the "
                  "Sellmeier and the interband (PSM) fit are 'quasi coincident' from 0.05 to 1.8 eV",
      .sources = {src("kalputo-2002", "Eq. (5), Table 2")},
      .sample = "sample EPI 61, undoped and highly disordered, 3.23 µm on GaAs (MOVPE); n from reflectance fringes "
                "where k = 0, from 0.05 to 1.8 eV at room temperature",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = kalputo_sellmeier_builder,
      .range_um = derived_range(models::kalputo_sellmeier()),
      .is_default = false,
  };

  // Models, tensors and constants start empty and are appended below.
  Entry e{
      .id = "ingap",
      .name = "Indium gallium phosphide",
      .formula = "In₀.₄₉Ga₀.₅₁P",
      .description = "The GaAs-lattice-matched III-V of χ⁽²⁾ integrated photonics: a large d14 and a 1.9 eV gap, with "
                     "no two-photon absorption at 1.55 µm.",
      .crystal = zincblende("disordered (a random alloy); CuPt ordering of the group-III sites lowers the symmetry to "
                            "3m about a ⟨111⟩ axis and makes the crystal slightly birefringent (Kosbrane et al., Eq. "
                            "(1))"),
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = coming::missing(coming::of("ingap")),
      .references = references::references(
          {"vespolin-1986", "kalputo-2002", "tarnivel-1995", "kosbrane-1997", "minvoda-2026"}),
      .kind = EntryKind::Semiconductor,
  };
  // vespolin goes first; it is the model marked is_default.
  e.models.push_back(std::move(vespolin));
  e.models.push_back(std::move(kalputo_sellmeier));
  // The table model is built by its own function because its rows are generated from the arrays.
  e.models.push_back(kalputo_table_model());
  // Passes 106.0 and 4.0 where the Maker-fringe call below passes 110.0 and nullopt. The
  // wavelength is given in the label and again as the last argument, so the two must agree.
  e.tensors.push_back(single_d14("waveguide SHG, 1.55 µm", 106.0, 4.0,
                                 src("minvoda-2026", "abstract; lines 173–175 of the manuscript"), d14_note, 1.55));
  e.tensors.push_back(
      single_d14("Maker fringes, 1.579 µm", 110.0, std::nullopt, src("kosbrane-1997", "p. 1433, Fig. 7"), d14_note, 1.579));
  // ε∞ is a ratio, so the unit is empty. The stored uncertainty 0.02 is the table's; the
  // conditions text notes that the prose gives ±0.03.
  e.constants.push_back(Constant{"\\varepsilon_\\infty", "the high-frequency dielectric constant", "",
                                 "room temperature (Table I; the text says ±0.03)", src("tarnivel-1995", "Table I"), 9.43,
                                 0.02});
  return e;
}

}  // namespace quarnelite::material::catalogue
