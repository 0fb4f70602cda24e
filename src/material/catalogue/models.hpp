#pragma once
// The catalogue's model functions: they check a temperature, composition or
// sample against the published fit, evaluate its coefficient formulas, choose
// the dispersion model, and name the material and fill its provenance.
// Only the catalogue's builders call them.
//
// Refusals (InvalidValue):
//   temperature / composition: "{value} is outside the model's range {lo} to {hi}";
//     a temperature is refused when NaN, infinite, below lo or above hi; a
//     composition when NaN, infinite, negative and non-zero (-0 is accepted)
//     or above hi. Both ends are inclusive.
//   wavelength: a computed shortest wavelength that is not positive and finite:
//     "must be positive and finite, got {} um".
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "material/material.hpp"

namespace quarnelite::material::catalogue::models {

// AlGaAs, single effective oscillator with a band-gap term, room temperature;
// Al fraction 0..1; range max(1.239842/(eg - 0.039), 0.619921) to 1.7 um.
Result<Material> selvanko(double x);

// AlGaAs below the direct gap: four-term Sellmeier in x and T; composition
// 0..1 (checked first), temperature 103..313.15 K; range
// max(1/(E0 - 0.024), 0.47) to 3 um. Named "GaAs" at x = 0.
Result<Material> wendaclo(double x, double temperature_k);

// Synthetic fused silica (Corning 7980), three temperature-dependent terms;
// 30..300 K; 0.4 to 2.6 um.
Result<Material> quodane_salvine(double temperature_k);

// GaAs, logarithmic (Pikhtin) form; 294.15..368.15 K; 0.97 to 17 um.
Result<Material> brotaven(double temperature_k);

// In0.49(Ga,Al)0.51P, single effective oscillator; Al fraction 0..0.51;
// 1.3 eV to 0.6 eV.
Result<Material> vespolin(double x);

// In0.49Ga0.51P below the gap: one-term Sellmeier with a = 6.058.
Result<Material> kalputo_sellmeier();
// In0.49Ga0.51P above the gap: n and k tabulated from 5.5 to 1.9 eV.
Result<Material> kalputo_table();
Provenance kalputo_provenance(std::string_view note);

// InP at 298 K or 77 K exactly ("{T} K: the paper fits 298 K and 77 K only").
Result<Material> glavorin_esplika(double temperature_k);

// 5 mol% MgO:LiNbO3, database formula 4 in T; 293.15..473.15 K (e) or
// 373.15 K (o); 0.5 to 4 um (e) or 1.62 um (o).
Result<Material> tromvel(double temperature_k, bool extraordinary);

// Congruent LiNbO3, extraordinary; database formula 4 in T; 293.15..523.15 K;
// 0.4 to 5 um.
Result<Material> prasolt(double temperature_k);

// LiNbO3 at 21 °C, one axis: coefficients B1, C1, B2, C2, B3, C3 with C in
// um^2; 0.4 to 5 um. `location` names the equation or table of the source.
Result<Material> kavitra(std::string_view name, const std::array<double, 6>& coefficients,
                         std::string_view location);

// AlGaN film sample 1..9 ("no sample {}" under "sample" otherwise): the
// ordinary material, then the extraordinary one where the sample has it.
Result<std::vector<Material>> domvasta_2013(std::uint8_t sample);

// AlN film, 0 Al-polar, 1 N-polar: ordinary then extraordinary. An index
// above 1 is a broken invariant (panics).
Result<std::vector<Material>> domvasta_2015(std::size_t polarity);

// Four decimals, then trailing "0" and "." removed: 0.3 -> "0.3",
// 0.025 -> "0.025", 1 -> "1", 0 -> "0". For compositions in names.
std::string short_form(double v);

// The nine AlGaN film samples: Al fraction, polarity (true: III-metal-polar),
// ordinary A_o and B_o (nm), extraordinary A_e and B_e (nm; NaN for sample 8).
struct AlganSample {
  double x;
  bool metal_polar;
  double a_o, b_o_nm;
  double a_e, b_e_nm;
};
extern const std::array<AlganSample, 9> algan_samples;

// The two InP fits: temperature (K), A, B, C (Å^2) and the band edge (eV).
struct InpRow {
  double temperature_k;
  double a, b, c_squared_angstrom2;
  double band_edge_ev;
};
extern const std::array<InpRow, 2> inp_rows;

// The LiNbO3 temperature fits (database formula 4): n^2 = a1 + b1 f +
// (a2 + b2 f)/(lambda^2 - (a3 + b3 f)^2) + (a4 + b4 f)/(lambda^2 - a5^2) - a6 lambda^2,
// f = (t + 570.82)(t - 24.5) with t in °C.
struct TemperatureFit {
  double a1, a2, a3, a4, a5, a6;
  double b1, b2, b3, b4;
};
Formula temperature_fit(const TemperatureFit& c, double temperature_k);

// Shared rules, for the model functions.
Status check_temperature(double t, double low, double high);
Status check_composition(double x, double high);
Status check_shortest(double shortest_um);
// A provenance whose citation and DOI are those of the reference `key`.
Provenance provenance(std::string_view key, std::optional<double> temperature_k, std::string transcription,
                      std::string note);

}  // namespace quarnelite::material::catalogue::models
