// Congruent LiNbO3: Sellmeier fits of both axes at 21 °C and a
// temperature-dependent extraordinary index; d and r tensors.
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Table 1 (congruent): the extraordinary set B1, C1, B2, C2, B3, C3 (C in
// um^2), then the ordinary set.
constexpr std::array<double, 12> congruent = {2.9804, 0.02047, 0.5981, 0.0666, 8.9543, 416.08,
                                              2.6734, 0.01764, 1.229,  0.05914, 12.614, 474.6};

// Takes no temperature or composition, because the Table 1 set is fixed at 21 °C.
Result<std::vector<Material>> kavitra_congruent_builder(double, double) {
  return entries::kavitra_pair(congruent, "Table 1");
}
// Passes the temperature in kelvin to models::prasolt, which checks it; the composition argument
// is unused.
Result<std::vector<Material>> prasolt_builder(double temperature_k, double) {
  return entries::wrap(models::prasolt(temperature_k));
}

// Table 2: a1..a6, b1..b4 of the extraordinary index.
constexpr models::TemperatureFit prasolt_fit = {5.35583,  0.100473, 0.20692,  100.0,   11.34927,
                                                0.015334, 4.629e-7, 3.862e-8, -8.9e-9, 2.657e-5};

}  // namespace

Result<Material> models::kavitra(std::string_view name, const std::array<double, 6>& c, std::string_view location) {
  Sellmeier model{{{c[0], std::sqrt(c[1])}, {c[2], std::sqrt(c[3])}, {c[4], std::sqrt(c[5])}}, 1.0};
  // 294.15 K is the 21 °C of the measurements. The 0.4–5.0 µm limits are typed again as range_um
  // in both index models, so a change must be made in each place.
  return Material::make(std::string(name), std::move(model),
                        provenance("kavitra-1997", 294.15,
                                   "our own transcription of " + std::string(location) + ", checked against the paper",
                                   "minimum deviation on prisms, 0.4 to 5.0 um at 21 C; the fit is within 2e-4 of "
                                   "every measured index"),
                        0.4, 5.0);
}

// Accepts 293.15 to 523.15 K, that is 20 to 250 °C, and returns the check's error outside that
// span. The model given to Material::make is temperature_fit of the Table 2 coefficients at that
// temperature.
Result<Material> models::prasolt(double temperature_k) {
  if (auto ok = check_temperature(temperature_k, 293.15, 523.15); !ok) return std::unexpected(std::move(ok.error()));
  return Material::make("LiNbO3 (e)", temperature_fit(prasolt_fit, temperature_k),
                        provenance("prasolt-1997", temperature_k,
                                   "our own transcription of Eqs. (4)-(5) and Table 2, checked against the paper",
                                   "congruent LiNbO3 (48.38 mol% Li2O), extraordinary index only; fitted to index "
                                   "data and PPLN OPO tuning"),
                        0.4, 5.0);
}

// Splits the 12 numbers so that the first six are the extraordinary set and the last six the
// ordinary set. The ordinary material is listed first, matching the axes order Ordinary,
// Extraordinary.
Result<std::vector<Material>> entries::kavitra_pair(const std::array<double, 12>& c, std::string_view location) {
  std::array<double, 6> extraordinary_set, ordinary_set;
  // The array types fix both halves at six values, so c must follow exactly this layout.
  std::copy(c.begin(), c.begin() + 6, extraordinary_set.begin());
  std::copy(c.begin() + 6, c.end(), ordinary_set.begin());
  return wrap(models::kavitra("LiNbO3 (o)", ordinary_set, location),
              models::kavitra("LiNbO3 (e)", extraordinary_set, location));
}

// Assembles the congruent entry from two index models, seven tensors and three constants.
Entry entries::linbo3() {
  // The table repeats the congruent array as text, with the e column then the o column, so the
  // array and these strings must change together.
  IndexModel kavitra{
      .id = "kavitra-1997-congruent",
      .name = "Kavitra et al. 1997",
      .axes = {Axis::Ordinary, Axis::Extraordinary},
      .formula = "n^2 - 1 = \\frac{B_1\\lambda^2}{\\lambda^2 - C_1} + \\frac{B_2\\lambda^2}{\\lambda^2 - C_2} + "
                 "\\frac{B_3\\lambda^2}{\\lambda^2 - C_3}",
      .legend = "$\\lambda$ in µm, $C_i$ in µm²; at 21 °C",
      .tables = {{"Table 1, congruent LiNbO₃ at 21 °C",
                  {"", "$n_e$", "$n_o$"},
                  labelled_rows({"$B_1$", "$C_1$ (µm²)", "$B_2$", "$C_2$ (µm²)", "$B_3$", "$C_3$ (µm²)"},
                                {{"2.9804", "2.6734"},
                                 {"0.02047", "0.01764"},
                                 {"0.5981", "1.229"},
                                 {"0.0666", "0.05914"},
                                 {"8.9543", "12.614"},
                                 {"416.08", "474.6"}})}},
      .accuracy = "the fit is within 2e-4 of every measured index; the measurements' standard deviation is below 2e-4",
      .sources = {src("kavitra-1997", "Table 1 and the equation of Section 3")},
      .sample = "congruently grown LiNbO₃; minimum deviation on prisms from 0.4 to 5.0 µm at 21 °C",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = kavitra_congruent_builder,
      .range_um = {0.4, 5.0},
      .is_default = true,
  };
  // The temperature parameter spans the same 293.15–523.15 K that models::prasolt checks. 297.65 K
  // is 24.5 °C, where f vanishes.
  IndexModel prasolt{
      .id = "prasolt-1997",
      .name = "Prasolt 1997",
      .axes = {Axis::Extraordinary},
      .formula = "n_e^2 = a_1 + b_1 f + \\frac{a_2 + b_2 f}{\\lambda^2 - (a_3 + b_3 f)^2} + \\frac{a_4 + b_4 "
                 "f}{\\lambda^2 - a_5^2} - a_6\\lambda^2, \\quad f = (T - 24.5)(T + 570.82)",
      .legend = "$\\lambda$ in µm; $T$ in °C; $f$ vanishes at the reference temperature 24.5 °C",
      .tables = {{"Table 2, congruent LiNbO₃, extraordinary index",
                  {"", "value"},
                  {{"$a_1$", "5.35583"},
                   {"$a_2$", "0.100473"},
                   {"$a_3$", "0.20692"},
                   {"$a_4$", "100"},
                   {"$a_5$", "11.34927"},
                   {"$a_6$", "1.5334×10⁻²"},
                   {"$b_1$", "4.629×10⁻⁷"},
                   {"$b_2$", "3.862×10⁻⁸"},
                   {"$b_3$", "−0.89×10⁻⁸"},
                   {"$b_4$", "2.657×10⁻⁵"}}}},
      .accuracy = "no index accuracy stated; fitted (χ² = 89 for 192 points) to index data normalized to 20 °C "
                  "(uncertainty 2.4e-4) and to PPLN OPO tuning, 'accurate for temperatures between room temperature "
                  "and 250 °C and wavelengths from 0.4 to 5 µm'",
      .sources = {src("prasolt-1997", "Eqs. (4)–(5), Table 2")},
      .sample = "congruent LiNbO₃ (48.38 mol% Li₂O); index data and PPLN OPO tuning from room temperature to 250 °C",
      .temperature = temperature(293.15, 523.15, 297.65),
      .composition = std::nullopt,
      .builder = prasolt_builder,
      .range_um = {0.4, 5.0},
      .is_default = false,
  };

  Entry e{
      .id = "linbo3",
      .name = "Lithium niobate (congruent)",
      .formula = "LiNbO₃",
      .description = "The ferroelectric crystal of electro-optic modulators and periodically poled frequency "
                     "conversion, in bulk and as thin film (LNOI).",
      .crystal = trigonal_3m(),
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = coming::missing(coming::of("linbo3")),
      .references = references::references({"kavitra-1997", "prasolt-1997", "delvaran-1997", "dostrave-1971",
                                            "nuvisel-1992", "fendrak-colmiste-1976", "holvarn-perlume-2002",
                                            "vostrim-2025"}),
      .kind = EntryKind::Ferroelectric,
  };
  e.models.push_back(std::move(kavitra));
  e.models.push_back(std::move(prasolt));

  // The same helper and the same three wavelengths are used in the MgO-doped entry.
  e.tensors.push_back(delvaran_d(1.064, 25.2, 4.6));
  e.tensors.push_back(delvaran_d(1.313, 19.5, 3.2));
  e.tensors.push_back(delvaran_d(0.852, 25.7, 4.8));
  // Each element is two indices, a value and an optional uncertainty, as the d₂₂ label with
  // indices 2, 2 shows.
  e.tensors.push_back(tensor(TensorKind::D, "3m", 1.064, "d₂₂, SHG, 1.064 µm", std::nullopt, {{2, 2, 1.9, 0.3}},
                             src("dostrave-1971", "Table I, melt composition 0.946 (the Li/Nb ratio)"),
                             "the magnitude of d22 by SHG; it depends on the melt composition"));
  // Shared by the clamped and unclamped bulk tensors from the same source.
  const char* holvarn_note = "a consistent set of the crystal's tensors at 25 °C; the signs follow the source's axes";
  // The elements are r22, r13, r33 and r51 in contracted indices; 0.633 µm is the 633 nm of the
  // label.
  e.tensors.push_back(tensor(TensorKind::R, "3m", 0.633, "bulk, clamped, 633 nm", Clamping::Clamped,
                             {{2, 2, 3.4, 0.05}, {1, 3, 9.1, 0.3}, {3, 3, 31.2, 0.4}, {5, 1, 18.1, 1.0}},
                             src("holvarn-perlume-2002", "Table 5, lines 21–24 (r^S_113, r^S_333, r^S_131, r^S_222)"),
                             holvarn_note));
  // The unclamped values are fitted ones with no stated uncertainty, hence nullopt throughout.
  e.tensors.push_back(tensor(TensorKind::R, "3m", 0.633, "bulk, unclamped, 633 nm", Clamping::Unclamped,
                             {{2, 2, 6.64, std::nullopt},
                              {1, 3, 10.12, std::nullopt},
                              {3, 3, 31.45, std::nullopt},
                              {5, 1, 33.96, std::nullopt}},
                             src("holvarn-perlume-2002",
                                 "Table 4, the fitted values of lines 67–72 (r^T_113, r^T_333, r^T_131, r^T_222)"),
                             holvarn_note));
  // Only r33 is given for the thin-film device, at 1.55 µm with ±0.9.
  e.tensors.push_back(tensor(TensorKind::R, "3m", 1.55, "thin film (x-cut LNOI), clamped, 1550 nm", Clamping::Clamped,
                             {{3, 3, 26.9, 0.9}},
                             src("vostrim-2025", "main text, Fig. 4(a); Supplementary Fig. S7 (±0.9 at 10 GHz)"),
                             "a thin-film modulator; flat from 100 MHz to 330 GHz"));

  const auto holvarn11 = src("holvarn-perlume-2002", "Table 5, line 11");
  // Relative permittivities are ratios, so the unit is empty: 45.5 ± 0.3 across the c axis and
  // 26.2 ± 0.2 along it.
  e.constants.push_back(Constant{"\\varepsilon^S_{11}", "the clamped relative permittivity across the c axis", "",
                                 "25 °C", holvarn11, 45.5, 0.3});
  e.constants.push_back(Constant{"\\varepsilon^S_{33}", "the clamped relative permittivity along the c axis", "",
                                 "25 °C", src("holvarn-perlume-2002", "Table 5, line 12"), 26.2, 0.2});
  // This constant does carry a unit, pm/V, and has no uncertainty.
  e.constants.push_back(Constant{"\\tfrac12(r_{13} + 2r_{42})", "the electro-optic coefficient of a thin-film device",
                                 "pm/V", "thin film (x-cut), 1550 nm, 100 MHz to 330 GHz",
                                 src("vostrim-2025", "main text, Fig. 4(a)"), 15.0, std::nullopt});
  return e;
}

}  // namespace quarnelite::material::catalogue
