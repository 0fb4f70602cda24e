// Fused silica: the built-in three-term Sellmeier at 20 °C and a
// temperature-dependent Sellmeier of Corning 7980 from 30 to 300 K.
#include <array>

#include "format/number.hpp"
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Table 3 of the source: S_ik and lambda_ik (um) for k = 0..4 (T in K).
constexpr double S[3][5] = {
    {1.10127, -4.94251e-05, 5.27414e-07, -1.597e-09, 1.75949e-12},
    {1.78752e-05, 4.76391e-05, -4.49019e-07, 1.44546e-09, -1.57223e-12},
    {0.793552, -0.00127815, 1.84595e-05, -9.20275e-08, 1.48829e-10},
};
// The λ_ik coefficients. `printed` holds the same numbers transposed: printed[k][i] is S[i][k],
// and printed[k][3 + i] is L[i][k]. L[0][0] is negative; only λ_i² enters the formula, and
// quodane_salvine stores the absolute value.
constexpr double L[3][5] = {
    {-0.08906, 9.0873e-06, -6.53638e-08, 7.77072e-11, 6.84605e-14},
    {0.297562, -0.000859578, 6.59069e-06, -1.09482e-08, 7.85145e-13},
    {9.34454, -0.00709788, 0.000101968, -5.0766e-07, 8.21348e-10},
};

// The same table as the source prints it, one row per power of T.
constexpr std::array<std::array<const char*, 6>, 5> printed = {{
    {"1.10127E+00", "1.78752E-05", "7.93552E-01", "-8.90600E-02", "2.97562E-01", "9.34454E+00"},
    {"-4.94251E-05", "4.76391E-05", "-1.27815E-03", "9.08730E-06", "-8.59578E-04", "-7.09788E-03"},
    {"5.27414E-07", "-4.49019E-07", "1.84595E-05", "-6.53638E-08", "6.59069E-06", "1.01968E-04"},
    {"-1.59700E-09", "1.44546E-09", "-9.20275E-08", "7.77072E-11", "-1.09482E-08", "-5.07660E-07"},
    {"1.75949E-12", "-1.57223E-12", "1.48829E-10", "6.84605E-14", "7.85145E-13", "8.21348E-10"},
}};
// One label per row of `printed`, for the powers T^0 to T^4. temperature_rows() pairs labels and
// rows by index, so both arrays must keep five entries.
constexpr std::array<const char*, 5> printed_labels = {"constant", "$T$", "$T^2$", "$T^3$", "$T^4$"};

// Computes c[0] + c[1] t + … + c[4] t⁴ in Horner form, starting from the highest power. For c =
// {1, 2, 0, 0, 0} and t = 3 the value goes 0, 0, 0, 2, then 2·3 + 1 = 7.
double horner(const double (&c)[5], double t) {
  double value = c[4];
  for (int k = 3; k >= 0; --k) value = value * t + c[k];
  return value;
}

// The row maker of the temperature table: (label, six cells) per label.
std::vector<entries::Row> temperature_rows() {
  // Each row starts with its label and then takes the six printed cells of that power. For k = 1
  // the row is "$T$" followed by the six T¹ coefficients, matching the seven-column header below.
  std::vector<entries::Row> rows;
  for (std::size_t i = 0; i < printed_labels.size(); ++i) {
    entries::Row row{printed_labels[i]};
    for (const char* cell : printed[i]) row.emplace_back(cell);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Both inputs are ignored: the built-in silica takes no temperature or composition.
Result<std::vector<Material>> brenvaud_builder(double, double) { return entries::wrap(material::silica()); }

// The composition is ignored. The temperature is passed on, and quodane_salvine refuses it before
// building anything if it lies outside 30 to 300 K.
Result<std::vector<Material>> quodane_salvine_builder(double temperature_k, double) {
  return entries::wrap(models::quodane_salvine(temperature_k));
}

}  // namespace

// The range check comes first, so the quartic fits are never evaluated outside the temperatures
// they were fitted on.
Result<Material> models::quodane_salvine(double temperature_k) {
  if (auto ok = check_temperature(temperature_k, 30.0, 300.0); !ok) return std::unexpected(std::move(ok.error()));
  Sellmeier model{{}, 1.0};
  for (int i = 0; i < 3; ++i)
    model.terms.push_back({horner(S[i], temperature_k), std::fabs(horner(L[i], temperature_k))});
  // The wavelength range 0.4 to 2.6 µm repeats the entry's range_um below; the two must be changed
  // together.
  return Material::make("SiO2 (Corning 7980)", std::move(model),
                        provenance("quodane-salvine-2006", temperature_k,
                                   "our own transcription of Table 3 (arXiv:0805.0091), checked against Table 4",
                                   "Corning 7980 synthetic fused silica; absolute (vacuum) index, measured by minimum "
                                   "deviation in CHARMS; uncertainty about 1e-5"),
                        0.4, 2.6);
}

// The Brenvaud model's coefficient table is written out here as text rather than read from the
// built-in material. Only the sample line reads its temperature from that material's provenance,
// and shows 0 K when the provenance has none.
Entry entries::silica() {
  const Material builtin = material::silica();
  const auto& t = builtin.provenance().temperature_k;

  // The only model of this entry marked default; its builder returns the built-in material
  // unchanged.
  IndexModel brenvaud{
      .id = "brenvaud-1965",
      .name = "Brenvaud 1965",
      .axes = {Axis::Isotropic},
      .formula = "n^2 - 1 = \\sum_{i=1}^{3} \\frac{A_i\\,\\lambda^2}{\\lambda^2 - \\lambda_i^2}",
      .legend = "$\\lambda$ in µm, in air; $A_i$ and $\\lambda_i$ (µm) from Eq. (1)",
      .tables = {{"Eq. (1), fused silica at 20 °C",
                  {"$i$", "$A_i$", "$\\lambda_i$ (µm)"},
                  {{"1", "0.6961663", "0.0684043"}, {"2", "0.4079426", "0.1162414"}, {"3", "0.8974794", "9.896161"}}}},
      .accuracy = "interpolates the 60 measured wavelengths to 1.05e-5 on average (five decimals)",
      .sources = {src("brenvaud-1965", "Eq. (1), Table I")},
      .sample = "20 °C (Provenance: " + format::plain(t ? *t : 0.0) + " K); the index relative to air",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = brenvaud_builder,
      .range_um = {0.21, 3.71},
      .is_default = true,
  };

  // The temperature bounds 30 and 300 K must match those in quodane_salvine, or the entry would
  // offer temperatures that the builder refuses.
  IndexModel quodane_salvine{
      .id = "quodane-salvine-2006",
      .name = "Quodane & Salvine 2006",
      .axes = {Axis::Isotropic},
      .formula = "n^2(\\lambda, T) - 1 = \\sum_{i=1}^{3} \\frac{S_i(T)\\,\\lambda^2}{\\lambda^2 - \\lambda_i^2(T)}, "
                 "\\quad S_i(T) = \\sum_{j=0}^{4} S_{ij}\\,T^j, \\quad \\lambda_i(T) = \\sum_{j=0}^{4} "
                 "\\lambda_{ij}\\,T^j",
      .legend = "$\\lambda$ in µm, $T$ in K; the absolute (vacuum) index of Corning 7980",
      .tables = {{"Table 3, Corning 7980 fused silica",
                  {"term", "$S_1$", "$S_2$", "$S_3$", "$\\lambda_1$", "$\\lambda_2$", "$\\lambda_3$"},
                  temperature_rows()}},
      .accuracy = "the measurements' uncertainty: 0.7e-5 to 1.8e-5 (Table 1); the fit's residuals below 2e-6 rms",
      .sources = {src("quodane-salvine-2006", "Table 3 (Table 4 tabulates it)")},
      .sample = "cryogenic to room temperature; agrees with Brenvaud's formula (corrected to vacuum) to better than "
                "1e-5 below 2 µm, per the paper",
      .temperature = temperature(30.0, 300.0, 295.0),
      .composition = std::nullopt,
      .builder = quodane_salvine_builder,
      .range_um = {0.4, 2.6},
      .is_default = false,
  };

  // `models` starts empty and is filled after construction. Every key in `references` must exist
  // in the reference table, or building the entry panics.
  Entry e{
      .id = "sio2",
      .name = "Fused silica",
      .formula = "SiO₂",
      .description =
          "The cladding and buried oxide of silicon photonics; a glass, isotropic and centrosymmetric.",
      .crystal = amorphous("thermal and deposited oxides differ from fused silica by up to about 1e-2"),
      .models = {},
      .tensors = centrosymmetric("∞∞m",
                                 "isotropic on average, with the inversion among its symmetries: the bulk χ⁽²⁾ and r "
                                 "vanish in the electric-dipole approximation (the symmetry tag has what remains)"),
      .constants = {},
      .missing = {},
      .references = references::references({"brenvaud-1965", "quodane-salvine-2006"}),
      .kind = EntryKind::Amorphous,
  };
  // Models are listed in push order, so the default Brenvaud model comes first.
  e.models.push_back(std::move(brenvaud));
  e.models.push_back(std::move(quodane_salvine));
  return e;
}

}  // namespace quarnelite::material::catalogue
