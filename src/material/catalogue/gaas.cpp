// GaAs: the temperature-dependent logarithmic (Pikhtin) form, and the AlGaAs
// Sellmeier at x = 0.
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Composition is ignored. The single isotropic material is wrapped into a one-element list, and a
// temperature refusal from brotaven passes through unchanged.
Result<std::vector<Material>> brotaven_builder(double temperature_k, double) {
  return entries::wrap(models::brotaven(temperature_k));
}

// Shared by all five r41 tensors below, whose values are all negative.
constexpr const char* gaas_r_note = "r41 of GaAs; the sign is negative in the usual axes of the zincblende crystal";

}  // namespace

// Temperatures outside 294.15 to 368.15 K (21 to 95 °C, the measured span) are refused with the
// checker's error.
Result<Material> models::brotaven(double temperature_k) {
  if (auto ok = check_temperature(temperature_k, 294.15, 368.15); !ok) return std::unexpected(std::move(ok.error()));
  // ΔT is taken from 295.15 K (22 °C), the temperature of Table II's values, so dT = 0 reproduces
  // them exactly.
  const double dT = temperature_k - 295.15;
  // Only E0 has a quadratic term. At 368.15 K, dT = 73 and E0 = 1.425 − 0.02713 − 0.00400 ≈ 1.3939
  // eV, while A, G and H stay constant.
  const LogForm model{
      .e0 = 1.425 - 3.7164e-4 * dT - 7.497e-7 * (dT * dT),
      .e1 = 2.400356 - 5.1458e-4 * dT,
      .e2 = 7.691979 - 4.6545e-4 * dT,
      .e3 = 0.034303 + 1.136e-5 * dT,
      .a = 0.689578,
      .g = 12.99386,
      .h = 0.00218176,
  };
  // The range 0.97 to 17 µm is the fringe span, matching range_um below. The provenance records
  // the requested temperature.
  return Material::make("GaAs", model,
                        provenance("brotaven-2003", temperature_k,
                                   "our own transcription of Eq. (12) and Table II (the Pikhtin form), checked against "
                                   "the paper",
                                   "undoped GaAs; etalon fringes (FTIR) and QPM SHG; n to +-0.2% (systematic), dn/dT "
                                   "to +-1.4%"),
                        0.97, 17.0);
}

Entry entries::gaas() {
  // The table cells restate the coefficients of brotaven() as display strings and must be kept
  // equal to them by hand.
  IndexModel brotaven{
      .id = "brotaven-2003",
      .name = "Brotaven et al. 2003",
      .axes = {Axis::Isotropic},
      .formula = "n^2 = 1 + \\frac{A}{\\pi}\\ln\\frac{E_1^2 - E^2}{E_0^2 - E^2} + \\frac{G}{\\pi}\\ln\\frac{E_2^2 - "
                 "E^2}{E_1^2 - E^2} + \\frac{H}{E_3^2 - E^2}",
      .legend = "$E = 1.239842/\\lambda$ in eV ($\\lambda$ in µm); $E_0 \\ldots E_3$ (eV) depend on $\\Delta T = T - "
                "295.15$ K; $A$, $G$ and $H$ are constants",
      .tables = {{"Table II, the Pikhtin form (ΔT = T − 295.15 K)",
                  {"", "value at 22 °C", "per K", "per K²"},
                  {{"$E_0$ (eV)", "1.425", "−3.7164×10⁻⁴", "−7.497×10⁻⁷"},
                   {"$E_1$ (eV)", "2.400356", "−5.1458×10⁻⁴", "0"},
                   {"$E_2$ (eV)", "7.691979", "−4.6545×10⁻⁴", "0"},
                   {"$E_3$ (eV)", "0.034303", "1.136×10⁻⁵", "0"},
                   {"$A$", "0.689578", "0", "0"},
                   {"$G$", "12.99386", "0", "0"},
                   {"$H$ (eV²)", "0.00218176", "0", "0"}}}},
      .accuracy = "n to ±0.2% (a systematic error of the sample's thickness, the same at every wavelength); "
                  "differences of indices to 0.2% of themselves (uncorrelated errors ≤ ±0.007% in n); dn/dT to ±1.4%, "
                  "d²n/dT² to ±15%",
      .sources = {src("brotaven-2003", "Eq. (12), Table II")},
      .sample = "undoped GaAs; etalon fringes from 0.97 to 17 µm and quasi-phase-matched SHG; temperatures from 21 to "
                "95 °C",
      .temperature = temperature(294.15, 368.15, 295.15),
      .composition = std::nullopt,
      .builder = brotaven_builder,
      .range_um = {0.97, 17.0},
      .is_default = true,
  };
  IndexModel wendaclo = wendaclo_model(true);
  // wendaclo_model(true) marks itself default, so this clears it. Only one GaAs model then carries
  // the flag, and a flag check agrees with default_model.
  wendaclo.is_default = false;  // brotaven-2003 stays the GaAs default

  Entry e{
      .id = "gaas",
      .name = "Gallium arsenide",
      .formula = "GaAs",
      .description = "The direct-gap III-V semiconductor of lasers and of quasi-phase-matched mid-infrared nonlinear "
                     "optics.",
      .crystal = zincblende(""),
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = {},
      .references = references::references({"brotaven-2003", "wendaclo-2000", "quilmaro-1992", "halvoret-zemprila-1976",
                                            "brotaven-2002", "delvaran-1997"}),
      .kind = EntryKind::Semiconductor,
  };
  // Brotaven goes first, so it is also the first-model fallback.
  e.models.push_back(std::move(brotaven));
  e.models.push_back(std::move(wendaclo));

  const auto shg = src("delvaran-1997", "Table 11 (d36 = d14)");
  const char* shg_note = "the magnitude of d14 by SHG Maker fringes, on the absolute scale of the source";
  // These are magnitudes with no uncertainty: 119 at 1.533 µm and 170 at 1.064 µm. Both come from
  // one source and share one note.
  e.tensors.push_back(single_d14("SHG, 1.533 µm", 119.0, std::nullopt, shg, shg_note, 1.533));
  e.tensors.push_back(single_d14("SHG, 1.064 µm", 170.0, std::nullopt, shg, shg_note, 1.064));
  const auto quilmaro = src("quilmaro-1992", "abstract; p. 2823; Table I");
  const auto halvoret = src("halvoret-zemprila-1976", "Table I");
  // Clamped values at 1.52 and 1.32 µm come from one source, and unclamped values at 1.15, 3.39
  // and 10.6 µm from another.
  e.tensors.push_back(single_r41("clamped, 1.52 µm", Clamping::Clamped, -1.5, 0.08, quilmaro, gaas_r_note, 1.52));
  e.tensors.push_back(single_r41("clamped, 1.32 µm", Clamping::Clamped, -1.54, 0.08, quilmaro, gaas_r_note, 1.32));
  e.tensors.push_back(single_r41("unclamped, 1.15 µm", Clamping::Unclamped, -1.43, 0.07, halvoret, gaas_r_note, 1.15));
  e.tensors.push_back(single_r41("unclamped, 3.39 µm", Clamping::Unclamped, -1.24, 0.04, halvoret, gaas_r_note, 3.39));
  e.tensors.push_back(single_r41("unclamped, 10.6 µm", Clamping::Unclamped, -1.51, 0.05, halvoret, gaas_r_note, 10.6));

  // This is a ratio of two d coefficients measured together, at a 4.135 µm fundamental, with an
  // uncertainty of ±0.3.
  e.constants.push_back(Constant{"d_{14}(\\mathrm{GaAs}) / d_{33}(\\mathrm{LiNbO_3})",
                                 "the ratio of GaAs's d14 to lithium niobate's d33, measured side by side by SHG", "",
                                 "fundamental 4.135 µm", src("brotaven-2002", "abstract; p. 629"), 5.01, 0.3});
  return e;
}

}  // namespace quarnelite::material::catalogue
