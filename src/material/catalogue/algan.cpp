// AlGaN: one-term Sellmeier fits of nine III-metal-polar and N-polar films,
// ordinary and (but for sample 8) extraordinary, and χ⁽²⁾ by Maker fringes.
#include "format/number.hpp"
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"
#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

// The test is exact, so only a row with x of exactly 0.0 is named "GaN". Any other fraction is
// spelled as Al, short_form(x), Ga, short_form(1 − x), N.
std::string base_name(double x) {
  return x == 0.0 ? std::string("GaN")
                  : "Al" + models::short_form(x) + "Ga" + models::short_form(1.0 - x) + "N";
}

// The sample number is a template argument, so each instantiation is a plain function that fits
// the stateless Builder pointer type without captured state. Temperature and composition are
// ignored because every sample is a fit at one fixed composition.
template <std::uint8_t Sample>
Result<std::vector<Material>> sample_builder(double, double) {
  return models::domvasta_2013(Sample);
}

// Index sample − 1 holds the builder of that sample, so sample 1 is at index 0;
// domvasta_2013_model reads it that way.
constexpr Builder sample_builders[] = {sample_builder<1>, sample_builder<2>, sample_builder<3>,
                                       sample_builder<4>, sample_builder<5>, sample_builder<6>,
                                       sample_builder<7>, sample_builder<8>, sample_builder<9>};

}  // namespace

// Out-of-range samples come back as an error here, while domvasta_2013_model panics on the same
// input. Builders only ever pass 1 to 9.
Result<std::vector<Material>> models::domvasta_2013(std::uint8_t sample) {
  if (sample < 1 || sample > 9) return error::invalid("sample", "no sample " + std::to_string(sample));
  const AlganSample& row = algan_samples[sample - 1];
  const std::string base = base_name(row.x);
  // p is passed to the ordinary material first and moved only into the extraordinary one, its last
  // use.
  Provenance p = provenance("domvasta-2013", std::nullopt,
                            "our own transcription of Eqs. (6)-(7) and Table II, checked against the paper",
                            "sample " + std::to_string(sample) + ", a " +
                                (row.metal_polar ? "III-metal-polar" : "N-polar") + " " + base +
                                " film on sapphire (MOCVD), prism coupling at 457.9, 532, 632.8 and 1064 nm; standard "
                                "uncertainty 0.1% (0.4% where only two modes were measured); x to +-0.025");
  // B is tabulated in nm and the Sellmeier takes µm, so a B of 250 nm enters as 0.25. The 0.4579
  // to 1.064 µm range is the span of the prism-coupling wavelengths named in the provenance.
  auto ordinary = Material::make(base + " (o)", Sellmeier{{{row.a_o, row.b_o_nm / 1000.0}}, 1.0}, p, 0.4579, 1.064);
  // A non-finite A_e marks a sample with no extraordinary fit. Such a sample returns a
  // one-material list, matching the single Ordinary axis its model declares.
  if (!std::isfinite(row.a_e)) return entries::wrap(std::move(ordinary));
  auto extraordinary =
      Material::make(base + " (e)", Sellmeier{{{row.a_e, row.b_e_nm / 1000.0}}, 1.0}, std::move(p), 0.4579, 1.064);
  return entries::wrap(std::move(ordinary), std::move(extraordinary));
}

IndexModel entries::domvasta_2013_model(std::uint8_t sample) {
  if (sample < 1 || sample > 9) panic("a sample of Table II");
  const models::AlganSample& row = models::algan_samples[sample - 1];
  const std::string C = base_name(row.x);
  const std::string P = row.metal_polar ? "III-polar" : "N-polar";
  const std::string number = std::to_string(sample);
  // The same isfinite test as in domvasta_2013 decides the axes, the table rows and the sample
  // text, so the declared axes always match the number of materials the builder returns.
  const bool extraordinary = std::isfinite(row.a_e);
  // A_TE is shown to three decimals and B_TE to one, while B_TM is shown to two.
  std::vector<Row> rows = {{"$A_{TE}$", format::fixed(row.a_o, 3)}, {"$B_{TE}$ (nm)", format::fixed(row.b_o_nm, 1)}};
  if (extraordinary) {
    rows.push_back({"$A_{TM}$", format::fixed(row.a_e, 3)});
    rows.push_back({"$B_{TM}$ (nm)", format::fixed(row.b_e_nm, 2)});
  }
  // Only sample 1 is marked default, so default_model returns it for this entry.
  return IndexModel{
      .id = "domvasta-2013-sample-" + number,
      .name = C + ", " + P + " (sample " + number + ")",
      .axes = extraordinary ? std::vector<Axis>{Axis::Ordinary, Axis::Extraordinary} : std::vector<Axis>{Axis::Ordinary},
      .formula = "n_o^2 = 1 + \\frac{A_{TE}\\,\\lambda^2}{\\lambda^2 - B_{TE}^2}, \\quad n_e^2 = 1 + "
                 "\\frac{A_{TM}\\,\\lambda^2}{\\lambda^2 - B_{TM}^2}",
      .legend = "$\\lambda$ in vacuum, $B$ in nm; TE modes sample $n_o$ and TM modes $n_e$ of a c-axis film",
      .tables = {{"Table II, sample " + number + ": " + C + ", " + P, {"", "value"}, std::move(rows)}},
      .accuracy = "standard uncertainty 0.1% where three or more modes were measured, 0.4% from two; the Al fraction "
                  "to ±0.025 (Table I and text)",
      .sources = {src("domvasta-2013", "Eqs. (6)–(7), Table II")},
      .sample = extraordinary ? "a " + P +
                                    " film on sapphire (MOCVD), prism coupling at 457.9, 532, 632.8 and 1064 nm, room "
                                    "temperature"
                              : "a " + P + " film; too rough for n_e, which the paper doesn't give",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = sample_builders[sample - 1],
      .range_um = {0.4579, 1.064},
      .is_default = sample == 1,
  };
}

Entry entries::algan() {
  Entry e{
      .id = "algan",
      .name = "Aluminium gallium nitride",
      .formula = "AlₓGa₁₋ₓN",
      .description = "The GaN–AlN alloy of UV optoelectronics and of quasi-phase-matched UV frequency conversion; "
                     "Domvasta et al.'s films from x = 0 to 0.30, in both polarities.",
      .crystal = Crystal{"6mm", "P6₃mc (No. 186)", "wurtzite", OpticAxis{"z (the c axis, normal to the films)", true},
                         "III-metal-polar and N-polar films differ slightly in index, more at long wavelengths", false,
                         CrystalSystem::Hexagonal},
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = coming::missing(coming::of("algan")),
      .references = references::references({"domvasta-2013", "keplion-2005"}),
      .kind = EntryKind::Semiconductor,
  };
  // Models are appended in sample order 1 to 9, so the catalogue order follows the Table II
  // numbering.
  for (std::uint8_t sample = 1; sample <= 9; ++sample) e.models.push_back(domvasta_2013_model(sample));
  // (x, chi31, chi33) as printed: chi(2) = 2d.
  constexpr double printed[][3] = {{0, 5.3, -7.4},    {0.419, 3.0, -6.4}, {0.507, 2.4, -1.8}, {0.593, 1.9, -0.9},
                                   {0.618, 1.8, -0.7}, {0.66, 1.7, -0.6},  {0.666, 1.6, 3.9}};
  // Each printed row becomes one tensor through keplion_d, seven in all, in the order listed.
  for (const auto& [x, chi31, chi33] : printed) e.tensors.push_back(keplion_d(x, chi31, chi33));
  return e;
}

}  // namespace quarnelite::material::catalogue
