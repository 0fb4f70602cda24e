// AlGaAs: the temperature-dependent four-term Sellmeier below the direct gap
// (also GaAs's second model) and the single effective oscillator with a
// band-gap term.
#include <cmath>

#include "format/number.hpp"
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"

namespace quarnelite::material::catalogue {
namespace {

// c[0] + c[1] x + ... + c[n-1] x^(n-1), the powers as repeated products,
// summed from the constant term.
template <std::size_t N>
double polynomial(const double (&c)[N], double x) {
  // Starting from c[0] with power 1, each step multiplies power by x once. So c1_poly at x = 0
  // gives 21.5647, and a one-coefficient array returns c[0] untouched.
  double sum = c[0];
  double power = 1.0;
  for (std::size_t k = 1; k < N; ++k) {
    power *= x;
    sum += c[k] * power;
  }
  return sum;
}

// Table IV: the composition polynomials (x^0 .. x^5) of 1/C0, C1 and A.
constexpr double inverse_c0[] = {50.535, -150.7, -62.209, 797.16, -1125.0, 503.79};
// C1's x^5 coefficient is zero, so only five are listed. a_poly's constant is zero because A's
// constant term is A0(T), which wendaclo adds separately.
constexpr double c1_poly[] = {21.5647, 113.74, -122.5, 108.401, -47.318};
constexpr double a_poly[] = {0.0, -16.159, 43.511, -71.317, 57.535, -17.451};

std::string algaas_name(double x) {
  // Names the alloy from x and 1 - x, each through models::short_form.
  return "Al" + models::short_form(x) + "Ga" + models::short_form(1.0 - x) + "As";
}

// This model has no composition, so the second argument is dropped and the material is built at x
// = 0.
Result<std::vector<Material>> wendaclo_gaas_builder(double temperature_k, double) {
  return entries::wrap(models::wendaclo(0.0, temperature_k));
}
Result<std::vector<Material>> wendaclo_builder(double temperature_k, double x) {
  return entries::wrap(models::wendaclo(x, temperature_k));
}
// This model has no temperature, so the first argument is dropped.
Result<std::vector<Material>> selvanko_builder(double, double x) { return entries::wrap(models::selvanko(x)); }

constexpr const char* wendaclo_accuracy =
    "against the measured data at 23 °C (Table IV): σ ≤ 2.5e-3 and Δn_max ≤ 9.5e-3, except x = 0.427 (σ 9.9e-3), "
    "which the paper attributes to a systematic error of that sample; the measurements themselves: Δn = 5e-4 "
    "(grating coupling, 0.73–0.83 µm), < 4e-3 (transmission, 0.5–2 µm), < 8e-3 beyond 2 µm";

Parameter al_fraction() { return Parameter{"x", "Al fraction", "", 0.0, 1.0, 0.3}; }

}  // namespace

Result<Material> models::selvanko(double x) {
  if (auto ok = check_composition(x, 1.0); !ok) return std::unexpected(std::move(ok.error()));
  // The appendix polynomials in eV, as tabulated in entries::algaas. At x = 0.3, E_Γ = 1.424 +
  // 0.3798 + 0.0234 = 1.8272 eV.
  const double eg = 1.424 + 1.266 * x + 0.26 * (x * x);
  const double e0 = 3.65 + 0.871 * x + 0.179 * (x * x);
  const double ed = 36.1 - 2.45 * x;
  // The range starts 39 meV below the gap, converted by 1.239842/E, but never below 0.619921 um,
  // which is 1.239842/2, i.e. 2 eV. At x = 0 this gives 1.239842/1.385 ≈ 0.895 um; at x = 0.3,
  // about 0.693 um.
  const double shortest = std::max(1.239842 / (eg - 0.039), 0.619921);
  // check_shortest can still refuse that start, and no material is made then.
  if (auto ok = check_shortest(shortest); !ok) return std::unexpected(std::move(ok.error()));
  return Material::make(algaas_name(x), Oscillator{e0, ed, eg},
                        provenance("selvanko-1974", std::nullopt,
                                   "our own transcription of Eqs. (7)-(12) and the appendix, checked against the paper",
                                   "room temperature; within 0.004 of GaAs data from 0.895 to 1.7 um, of AlAs to 1.5 eV "
                                   "(0.014 to 2 eV); alloys compared up to x = 0.38"),
                        shortest, 1.7);
}

Result<Material> models::wendaclo(double x, double temperature_k) {
  if (auto ok = check_composition(x, 1.0); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_temperature(temperature_k, 103.0, 313.15); !ok) return std::unexpected(std::move(ok.error()));
  const double T = temperature_k;
  // The direct gap of GaAs (Eq. (11)) in um^-1, then the composition terms.
  const double k = 0.0001723416 * T;
  // 1 - 1/tanh here is the legend's 1 - coth term of Eq. (11), taken for the Debye and TO energies
  // 0.0159 and 0.0336 eV.
  const double t1 = std::tanh(0.0159 / k);
  const double t2 = std::tanh(0.0336 / k);
  const double c1 = 1.8 * 0.0159;  // S * E_Deb
  // 0.03696 is S_TO E_TO = 1.1 × 0.0336. The gap in eV is divided by 1.239856 to give um^-1, and
  // then Table IV's 1.1308 x + 0.1436 x^2 is added. At x = 0 and 296.15 K the gap is about 1.426
  // eV, so E0 ≈ 1.150 um^-1.
  const double E0 = (1.5192 + c1 * (1.0 - 1.0 / t1) + 0.03696 * (1.0 - 1.0 / t2)) / 1.239856 + 1.1308 * x +
                    0.1436 * (x * x);
  // P is 1/C0, as Table IV tabulates it, not C0.
  const double P = polynomial(inverse_c0, x);
  const double A1 = polynomial(c1_poly, x);
  // E1^2 in um^-2 is Table IV's composition terms plus E10^2(T) from Table II.
  const double E1sq = (11.006 * x - 3.08 * (x * x)) + (4.7171 - 3.237e-4 * T - 1.358e-6 * (T * T));
  // Each formula term C/(Ei^2 - E^2) with E = 1/λ equals (C/Ei^2) λ^2/(λ^2 - (1/Ei)^2), a
  // Sellmeier pair of strength and resonance wavelength. So C0/E0^2 becomes 1/(P E0^2), with
  // resonance 1/E0 (fabs keeps it positive). The reststrahl terms take Table II's C2 and E2^2
  // (given ×10^-3), weighted by 1 - x and x. The constant is A's polynomial plus A0(T).
  Sellmeier model{{{1.0 / (P * (E0 * E0)), 1.0 / std::fabs(E0)},
                   {A1 / E1sq, 1.0 / std::sqrt(E1sq)},
                   {(1.0 - x) * 0.00155 / 0.000724, 37.16470731235832},  // 1/sqrt(0.000724)
                   {x * 0.00261 / 0.001331, 27.41012223434215}},         // 1/sqrt(0.001331)
                  polynomial(a_poly, x) + (5.9613 + 7.178e-4 * T - 9.53e-7 * (T * T))};
  // The range starts 0.024 um^-1 below E0, never before 0.47 um. For GaAs at 296.15 K that is
  // 1/1.126 ≈ 0.888 um.
  const double shortest = std::max(1.0 / (E0 - 0.024), 0.47);
  if (auto ok = check_shortest(shortest); !ok) return std::unexpected(std::move(ok.error()));
  // Only x = 0 is named GaAs; the note gives the gap wavelength 1/E0 to four decimals.
  return Material::make(
      x == 0.0 ? std::string("GaAs") : algaas_name(x), std::move(model),
      provenance("wendaclo-2000", T,
                 "our own transcription of Eqs. (11)-(13), Table II and Table IV, checked against the paper",
                 "AlxGa1-xAs with x = " + format::plain(x) + ", below the direct gap (" +
                     format::fixed(1.0 / E0, 4) +
                     " um) to 3 um; fit to the measured data with sigma <= 2.5e-3 (9.9e-3 at x = 0.427)"),
      shortest, 3.0);
}

IndexModel entries::wendaclo_model(bool gaas) {
  // For GaAs only the x = 0 constants are listed. For the alloy, Table IV's six rows c0 to c5 are
  // listed across five quantities.
  CoefficientTable first;
  if (gaas) {
    first = {"Table IV at x = 0 (Table II, GaAs Fit 2)",
             {"", "value"},
             {{"$C_1$ (µm⁻²)", "21.5647"}, {"$1/C_0$ (µm²)", "50.535"}}};
  } else {
    // One row per power of x. The constant row names the temperature-dependent terms instead of
    // giving numbers, and each row's five texts match the five headings after the label column.
    const std::array<std::array<const char*, 5>, 6> columns = {{
        {"$A_0(T)$", "21.5647", "$E_{10}^2(T)$", "50.535", "$E_{\\Gamma}(T)$ of GaAs"},
        {"−16.159", "113.74", "11.006", "−150.7", "1.1308"},
        {"43.511", "−122.5", "−3.08", "−62.209", "0.1436"},
        {"−71.317", "108.401", "0", "797.16", "0"},
        {"57.535", "−47.318", "0", "−1125", "0"},
        {"−17.451", "0", "0", "503.79", "0"},
    }};
    first = {"Table IV: c(x, T) = c₀(T) + c₁x + … + c₅x⁵",
             {"", "$A$", "$C_1$ (µm⁻²)", "$E_1^2$ (µm⁻²)", "$1/C_0$ (µm²)", "$E_0$ (µm⁻¹)"},
             {}};
    // The row maker: "$c_i$" followed by the five texts.
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // Labels run $c_0$ to $c_5$ from the row index, ahead of that row's five texts.
      Row row{"$c_" + std::to_string(i) + "$"};
      for (const char* cell : columns[i]) row.emplace_back(cell);
      first.rows.push_back(std::move(row));
    }
  }
  std::vector<CoefficientTable> tables;
  tables.push_back(std::move(first));
  tables.push_back({"Table II, GaAs Fit 2: A₀(T) = a₀ + a₁T + a₂T², E₁₀²(T) = e₀ + e₁T + e₂T²",
                    {"", "$a_0$, $e_0$", "$a_1, e_1$ ($\\times 10^{-4}$ K⁻¹)", "$a_2, e_2$ ($\\times 10^{-6}$ K⁻²)"},
                    {{"$A$", "5.9613", "7.178", "−0.953"}, {"$E_1^2$ (µm⁻²)", "4.7171", "−3.237", "−1.358"}}});
  tables.push_back({"Eq. (11), the direct gap of GaAs",
                    {"", "value"},
                    {{"$E_\\Gamma(0)$", "1.5192 eV"},
                     {"$E_\\mathrm{Deb}$", "15.9 meV"},
                     {"$E_\\mathrm{TO}$", "33.6 meV"},
                     {"$S$", "1.8"},
                     {"$S_\\mathrm{TO}$", "1.1"}}});
  tables.push_back({"Table II, the reststrahl terms of Eq. (13)",
                    {"", "$10^3 C_2$ (µm⁻²)", "$10^3 E_2^2$ (µm⁻²)"},
                    {{"GaAs", "1.55", "0.724"}, {"AlAs", "2.61", "1.331"}}});

  // range_um is derived from a material built at 296.15 K, at x = 0 for GaAs and x = 0.3 for the
  // alloy. This model is marked default and the selvanko one is not.
  return IndexModel{
      .id = gaas ? "wendaclo-2000-gaas" : "wendaclo-2000",
      .name = "Wendaclo et al. 2000",
      .axes = {Axis::Isotropic},
      .formula = "n^2 = A + \\frac{C_0}{E_0^2 - E^2} + \\frac{C_1}{E_1^2 - E^2} + (1-x)\\frac{C_2}{E_2^2 - E^2} + "
                 "x\\,\\frac{C_3}{E_3^2 - E^2}, \\quad E = \\frac{1}{\\lambda}, \\quad E_0 = E_\\Gamma",
      .legend = "$E$ in µm⁻¹ ($E$ in eV = 1.239856 × $E$ in µm⁻¹); $A$, $C_1$, $E_1^2$, $1/C_0$ and $E_0$ are "
                "polynomials in $x$ (Eq. (16), Table IV) whose constant terms follow the temperature dependence of "
                "GaAs: $A_0(T)$ and $E_{10}^2(T)$ (Table II) and $E_\\Gamma(T) = E_\\Gamma(0) + S E_\\mathrm{Deb} "
                "[1 - \\coth(E_\\mathrm{Deb}/2k_BT)] + S_\\mathrm{TO} E_\\mathrm{TO} [1 - "
                "\\coth(E_\\mathrm{TO}/2k_BT)]$ (Eq. (11)); the last two terms are the GaAs- and AlAs-like "
                "reststrahl bands (Eq. (13))",
      .tables = std::move(tables),
      .accuracy = wendaclo_accuracy,
      .sources = {src("wendaclo-2000", "Eqs. (11)–(13), (16); Tables II and IV")},
      .sample = "the range starts 30 meV below the direct gap (0.024 µm⁻¹, where the paper's agreement holds) and at "
                "0.47 µm at the shortest (the shortest wavelength measured); it ends at 3 µm, the longest measured. "
                "Temperatures: GaAs's dependence was fitted from 103 to 298 K; the ternaries' dn/dT was measured from "
                "15 to 40 °C",
      .temperature = temperature(103.0, 313.15, 296.15),
      .composition = gaas ? std::nullopt : std::optional<Parameter>(al_fraction()),
      .builder = gaas ? wendaclo_gaas_builder : wendaclo_builder,
      .range_um = derived_range(models::wendaclo(gaas ? 0.0 : 0.3, 296.15)),
      .is_default = true,
  };
}

Entry entries::algaas() {
  // With no temperature, this model's range is derived from the material at x = 0.3 alone.
  IndexModel selvanko{
      .id = "selvanko-1974",
      .name = "Selvanko 1974",
      .axes = {Axis::Isotropic},
      .formula = "n^2 = 1 + \\frac{E_d}{E_0} + \\frac{E_d E^2}{E_0^3} + \\frac{E_d E^4}{2 E_0^3 (E_0^2 - E_\\Gamma^2)} "
                 "\\ln\\frac{2E_0^2 - E_\\Gamma^2 - E^2}{E_\\Gamma^2 - E^2}",
      .legend = "$E = 1.239842/\\lambda$ in eV ($\\lambda$ in µm); $E_\\Gamma$, $E_0$ and $E_d$ (eV) are "
                "polynomials in the Al fraction $x$ (appendix)",
      .tables = {{"Appendix: the oscillator parameters (eV)",
                  {"", "constant", "$x$", "$x^2$"},
                  {{"$E_\\Gamma$", "1.424", "1.266", "0.26"},
                   {"$E_0$", "3.65", "0.871", "0.179"},
                   {"$E_d$", "36.1", "−2.45", "0"}}}},
      .accuracy = "within 0.004 of GaAs data from 0.895 to 1.7 µm; of AlAs within 0.004 to 1.5 eV and 0.014 to 2 eV; "
                  "compared with alloy data up to x = 0.38",
      .sources = {src("selvanko-1974", "Eqs. (7)–(12), appendix")},
      .sample = "room temperature; the range starts 39 meV below the direct gap (at 2 eV at the latest), where the "
                "band-gap term still holds, and ends at 1.7 µm, the longest wavelength compared",
      .temperature = std::nullopt,
      .composition = al_fraction(),
      .builder = selvanko_builder,
      .range_um = derived_range(models::selvanko(0.3)),
      .is_default = false,
  };

  // models and tensors start empty and are filled below.
  Entry e{
      .id = "algaas",
      .name = "Aluminium gallium arsenide",
      .formula = "AlₓGa₁₋ₓAs",
      .description = "The GaAs-lattice-matched alloy of III-V photonics: its gap and index set by the Al fraction x.",
      .crystal = zincblende("a random alloy; lattice matched to GaAs for every x"),
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = coming::missing(coming::of("algaas")),
      .references = references::references({"runvesta-1988", "wendaclo-2000", "morkadu-2021", "selvanko-1974",
                                            "tolvesk-2024", "plumaret-1993", "funtosk-1985"}),
      .kind = EntryKind::Semiconductor,
  };
  // The wendaclo model goes in before the selvanko one, so the entry's model list keeps that
  // order.
  e.models.push_back(wendaclo_model(false));
  e.models.push_back(std::move(selvanko));
  // A single d14 value for x = 0.15 from SHG at 1.94 µm; its note records that the sign was not
  // measured.
  e.tensors.push_back(single_d14("x = 0.15, SHG, 1.94 µm", 105.0, 11.0,
                                 src("tolvesk-2024", "Table 1; Supplement 1, Eq. (S1)"),
                                 "Al0.15Ga0.85As; the magnitude of d14 from SHG, the sign not measured", 1.94));
  // A single unclamped r41 for x = 0.17 at 1.1523 µm, negative by the convention its note cites.
  e.tensors.push_back(single_r41("x = 0.17, 1.1523 µm", Clamping::Unclamped, -1.43, std::nullopt,
                                 src("runvesta-1988", "Table I, structure 1"),
                                 "Al0.17Ga0.83As in a waveguide structure; the sign follows the convention of GaAs",
                                 1.1523));
  return e;
}

}  // namespace quarnelite::material::catalogue
