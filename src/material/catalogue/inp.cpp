// InP: one-term Sellmeier fits at 298 K and 77 K, electro-optic r41 and the
// parts of its clamped electro-optic nonlinearity.
#include <cstdint>

#include "format/number.hpp"
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"
#include "numeric/saturate.hpp"
#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Matches by exact equality, so only values such as 298.0 and 77.0 find a row. 298.15 or any other
// value gives nullptr, which the callers turn into an error or a panic.
const models::InpRow* inp_row(double temperature_k) {
  for (const auto& row : models::inp_rows)
    if (row.temperature_k == temperature_k) return &row;
  return nullptr;
}

// The two builders ignore their arguments and pin the temperature, since each index model offers
// one fixed fit.
Result<std::vector<Material>> glavorin_298_builder(double, double) {
  return entries::wrap(models::glavorin_esplika(298.0));
}
Result<std::vector<Material>> glavorin_77_builder(double, double) {
  return entries::wrap(models::glavorin_esplika(77.0));
}

// The InP r41 record at one wavelength, clamped (r^S) or unclamped (r^T).
Tensor inp_r41(Clamping clamping, double wavelength_um, double r41) {
  // Anything other than Clamped is treated as unclamped for both the note and the label word.
  const bool clamped = clamping == Clamping::Clamped;
  const char* note = clamped ? "r^S = r^T − p44·s44·e14 (their Eq. (5)); the sign is assumed negative 'as in other "
                               "III-V semiconductors', not measured; errors below ±5%"
                             : "transverse geometry with 30 ns field steps, bulk Fe-doped semi-insulating InP; the "
                               "sign is assumed, not measured; errors below ±5%";
  // The label joins the clamping word and the wavelength, and the same wavelength is passed as the
  // tensor's own. No uncertainty is passed; the ±5% bound lives only in the note.
  return entries::single_r41(
      std::string(clamped ? "clamped" : "unclamped") + ", " + format::plain(wavelength_um) + " µm", clamping, r41,
      std::nullopt, entries::src("rodalve-zemprila-1984", "Table I"), note, wavelength_um);
}

}  // namespace

// Builds the one-term Sellmeier for 298 K or 77 K; any other temperature returns an
// invalid-argument error naming the two.
Result<Material> models::glavorin_esplika(double temperature_k) {
  const InpRow* row = inp_row(temperature_k);
  if (!row)
    return error::invalid("temperature",
                          format::shortest(temperature_k) + " K: the paper fits 298 K and 77 K only");
  // The short limit is the band edge converted to µm, and check_shortest may still reject it. Take
  // the 298 K row shown in the index model: A = 7.255, B = 2.316 and C² = 0.3922×10⁸ Å² = 0.3922
  // µm², so C ≈ 0.6263 µm. The long limit 2.0664033333333336 µm is 1.239842/0.60 eV.
  const double shortest = 1.239842 / row->band_edge_ev;
  if (auto ok = check_shortest(shortest); !ok) return std::unexpected(std::move(ok.error()));
  // C is printed as C^2 in Å^2: C = sqrt(C^2 * 1e-8) um.
  return Material::make("InP", Sellmeier{{{row->b, std::sqrt(row->c_squared_angstrom2 * 1e-8)}}, row->a},
                        provenance("glavorin-esplika-1965", row->temperature_k,
                                   "our own transcription of Eq. (1) and Table I, checked against the paper",
                                   "minimum deviation on a prism, n-type 5e16 cm^-3, from 0.60 eV to the gap; the fit "
                                   "is within 0.007 of the measurements"),
                        shortest, 2.0664033333333336);
}

// Panics on any temperature without a row, so callers must pass exactly 298.0 or 77.0. Either
// model's table lists both rows.
IndexModel entries::glavorin_esplika_model(double temperature_k) {
  const models::InpRow* row = inp_row(temperature_k);
  if (!row) panic("298 or 77 K");
  // Going through an unsigned integer makes the id and name read 298 or 77, with no decimal part.
  const auto t = std::to_string(numeric::saturating_cast<std::uint32_t>(temperature_k));
  // Any temperature other than 298 selects the 77 K builder. That choice relies on the panic above
  // leaving only the two fitted values. The 298 K model is the default.
  return IndexModel{
      .id = "glavorin-esplika-1965-" + t + "k",
      .name = "Glavorin & Esplika 1965, " + t + " K",
      .axes = {Axis::Isotropic},
      .formula = "n^2 = A + \\frac{B\\lambda^2}{\\lambda^2 - C^2}",
      .legend = "$\\lambda$ in Å, as the paper writes it",
      .tables = {{"Table I",
                  {"$T$", "$A$", "$B$", "$C^2$ (Å²)"},
                  {{"298 K", "7.255", "2.316", "0.3922×10⁸"}, {"77 K", "7.781", "1.661", "0.4397×10⁸"}}}},
      .accuracy = "the fit is within 0.007 of the measured indices; the measurements reproduce to ±0.0003",
      .sources = {src("glavorin-esplika-1965", "Eq. (1), Table I")},
      .sample = t + " K; measured from 0.60 eV to the band edge (" + format::plain(row->band_edge_ev) +
                " eV, Table II)",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = temperature_k == 298.0 ? glavorin_298_builder : glavorin_77_builder,
      .range_um = derived_range(models::glavorin_esplika(temperature_k)),
      .is_default = temperature_k == 298.0,
  };
}

// Assembles the InP entry from both Sellmeier fits, eight r41 tensors and five constants.
Entry entries::inp() {
  Entry e{
      .id = "inp",
      .name = "Indium phosphide",
      .formula = "InP",
      .description = "The substrate of telecom lasers, modulators and the InP generic integration platforms.",
      .crystal = zincblende(""),
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = coming::missing(coming::of("inp")),
      .references =
          references::references({"glavorin-esplika-1965", "rodalve-zemprila-1984", "vintuma-ploskar-1974"}),
      .kind = EntryKind::Semiconductor,
  };
  // 298 K is appended first; it is the model marked is_default.
  e.models.push_back(glavorin_esplika_model(298.0));
  e.models.push_back(glavorin_esplika_model(77.0));

  // (wavelength um, r41 pm/V), clamped then unclamped.
  constexpr double clamped[][2] = {{1.5, -1.68}, {1.306, -1.59}, {1.208, -1.54}, {1.064, -1.34}};
  // The wavelengths match the clamped list. All values are negative because the sign is assumed,
  // as both notes state.
  constexpr double unclamped[][2] = {{1.5, -1.63}, {1.306, -1.53}, {1.208, -1.49}, {1.064, -1.32}};
  // Clamped tensors go in first and then the unclamped ones, each in the listed wavelength order.
  for (const auto& [w, r41] : clamped) e.tensors.push_back(inp_r41(Clamping::Clamped, w, r41));
  for (const auto& [w, r41] : unclamped) e.tensors.push_back(inp_r41(Clamping::Unclamped, w, r41));

  // The quantity is a ratio, so the unit is empty; the value is 0.78 with uncertainty 0.08.
  e.constants.push_back(Constant{"d_{14}(\\mathrm{InP}) / d_{14}(\\mathrm{GaAs})",
                                 "the ratio of InP's d14 to GaAs's, measured side by side by SHG", "",
                                 "fundamental 10.55 µm, room temperature", src("vintuma-ploskar-1974", "Table I"), 0.78,
                                 0.08});
  // The three parts are consistent: d^L = d^EO − d^E gives 39 − 83 = −44, and C = −44/83 ≈ −0.53.
  // With n = 3.29, n⁴ ≈ 117.2, and the clamped r41 of −1.34 at 1.064 µm gives −117.2 × (−1.34)/4 ≈
  // 39.2.
  e.constants.push_back(
      faust_henry("d_{41}^{EO}", "the nonlinearity of the clamped Pockels effect, −n⁴r₄₁ˢ/4 with n = 3.29", 39.0));
  e.constants.push_back(faust_henry("d_{41}^{E}",
                                    "its electronic part, d^EO/(1 + C); it equals the SHG coefficient d₁₄ only where "
                                    "dispersion is negligible (p. 293)",
                                    83.0));
  e.constants.push_back(faust_henry("d_{41}^{L}", "its lattice (ionic) part, d^EO − d^E", -44.0));
  // No uncertainty is given, so nullopt is passed. The value is the ratio of the lattice part to
  // the electronic part above.
  e.constants.push_back(Constant{"C_{41}", "the Faust–Henry coefficient, the ratio of the lattice to the electronic part",
                                 "", "1.064 µm, undoped InP, room temperature",
                                 src("rodalve-zemprila-1984", "Eqs. (6)–(8), Table II"), -0.53, std::nullopt});
  return e;
}

}  // namespace quarnelite::material::catalogue
