// The shared rules of the model functions and their shared sample tables.
#include "material/catalogue/models.hpp"

#include "format/number.hpp"
#include "material/catalogue/references.hpp"
#include "units/units.hpp"

namespace quarnelite::material::catalogue::models {
namespace {

std::unexpected<error::Error> outside(const char* what, double value, double low, double high) {
  return error::invalid(what, format::shortest(value) + " is outside the model's range " + format::shortest(low) +
                                  " to " + format::shortest(high));
}

}  // namespace

const std::array<AlganSample, 9> algan_samples = {{
    // x, III-metal-polar, A_o, B_o (nm), A_e, B_e (nm)   (Table II)
    {0.0, true, 4.18, 182.8, 4.3, 195.42},
    {0.025, true, 4.132, 180.7, 4.279, 188.64},
    {0.11, true, 4.054, 174.2, 4.204, 182.22},
    {0.17, true, 3.99, 170.3, 4.136, 179.21},
    {0.26, true, 3.913, 161.7, 4.039, 174.26},
    {0.0, false, 4.116, 189.9, 4.2, 204.18},
    {0.025, false, 4.072, 183.2, 4.198, 188.54},
    {0.105, false, 4.056, 179.4, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()},
    {0.3, false, 3.889, 164.4, 4.015, 176.45},
}};

const std::array<InpRow, 2> inp_rows = {{
    // T (K), A, B, C^2 (Å^2), band edge (eV)   (Tables I and II)
    {298.0, 7.255, 2.316, 39220000.0, 1.34},
    {77.0, 7.781, 1.661, 43970000.0, 1.407},
}};

std::string short_form(double v) {
  // A composition of -0 is accepted and must not name "Al-0Ga1As".
  if (v == 0.0) v = 0.0;
  std::string text = format::fixed(v, 4);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

Formula temperature_fit(const TemperatureFit& c, double temperature_k) {
  const double t = temperature_k - 273.15;
  const double f = (t + 570.82) * (t - 24.5);  // zero at the reference 24.5 °C
  return Formula{4,
                 {c.a1 + c.b1 * f, c.a2 + c.b2 * f, 0.0, c.a3 + c.b3 * f, 2.0, c.a4 + c.b4 * f, 0.0, c.a5, 2.0, -c.a6,
                  2.0}};
}

Status check_temperature(double t, double low, double high) {
  if (!std::isfinite(t) || t < low || t > high) return outside("temperature", t, low, high);
  return {};
}

Status check_composition(double x, double high) {
  if (!std::isfinite(x) || (x < 0.0) || x > high) return outside("composition", x, 0.0, high);
  return {};
}

Status check_shortest(double shortest_um) {
  if (auto w = units::Wavelength::um(shortest_um); !w) return std::unexpected(std::move(w.error()));
  return {};
}

Provenance provenance(std::string_view key, std::optional<double> temperature_k, std::string transcription,
                      std::string note) {
  auto reference = references::references({key}).front();
  return Provenance{temperature_k, std::move(reference.citation), std::move(reference.doi), std::move(transcription),
                    std::move(note)};
}

}  // namespace quarnelite::material::catalogue::models
