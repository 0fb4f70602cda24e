// 5 mol% MgO-doped congruent LiNbO3: Sellmeier fits of both axes at 21 °C
// (columns exchanged in the source) and temperature-dependent fits per axis.
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Table 2 (MgO-doped): the column printed as n_o is passed as the
// extraordinary set and the one printed as n_e as the ordinary set, so that
// n_o > n_e as for the congruent crystal.
constexpr std::array<double, 12> mgo = {2.2454, 0.01242, 1.3005, 0.05313, 6.8972, 331.33,
                                        2.4272, 0.01478, 1.4617, 0.05612, 9.6536, 371.216};

// Table 1 as corrected by the erratum: a1..a6, b1..b4 per axis.
constexpr models::TemperatureFit tromvel_e = {5.756, 0.0983, 0.202, 189.32, 12.52,
                                              0.0132, 2.86e-6, 4.7e-8, 6.113e-8, 1.516e-4};
// Same a1..a6, b1..b4 layout as tromvel_e, with negative b3 and b4. printed_o holds the same
// values as display text and is not parsed, so the two must match entry by entry.
constexpr models::TemperatureFit tromvel_o = {5.653,  0.1185,   0.2091,   89.61,     10.85,
                                              0.0197, 7.941e-7, 3.134e-8, -4.641e-9, -2.188e-6};

// The same as printed: a1..a6, b1..b4.
constexpr std::array<const char*, 10> printed_e = {"5.756",      "0.0983",     "0.2020",     "189.32",
                                                   "12.52",      "1.32×10⁻²",  "2.860×10⁻⁶", "4.700×10⁻⁸",
                                                   "6.113×10⁻⁸", "1.516×10⁻⁴"};
constexpr std::array<const char*, 10> printed_o = {"5.653",       "0.1185",      "0.2091",     "89.61",
                                                   "10.85",       "1.97×10⁻²",   "7.941×10⁻⁷", "3.134×10⁻⁸",
                                                   "−4.641×10⁻⁹", "−2.188×10⁻⁶"};
// Label i pairs with entry i of printed_e or printed_o and with the i-th coefficient of the fits.
constexpr std::array<const char*, 10> tromvel_labels = {"$a_1$", "$a_2$", "$a_3$", "$a_4$", "$a_5$",
                                                        "$a_6$", "$b_1$", "$b_2$", "$b_3$", "$b_4$"};

// Reuses the congruent splitter, so the first six numbers of mgo (printed as n_o) become the
// extraordinary axis. That is how the column exchange takes effect.
Result<std::vector<Material>> kavitra_mgo_builder(double, double) {
  return entries::kavitra_pair(mgo, "Table 2, columns exchanged");
}
// Both axis builders pass the temperature on and ignore the composition; the bool picks the axis.
Result<std::vector<Material>> tromvel_e_builder(double temperature_k, double) {
  return entries::wrap(models::tromvel(temperature_k, true));
}
Result<std::vector<Material>> tromvel_o_builder(double temperature_k, double) {
  return entries::wrap(models::tromvel(temperature_k, false));
}

}  // namespace

// The upper bound depends on the axis: 473.15 K (200 °C) for e and 373.15 K (100 °C) for o. The
// long limit is likewise 4.0 µm for e and 1.62 µm for o. tromvel_model writes the same numbers
// again as temperature and range_um, so a change must touch both.
Result<Material> models::tromvel(double temperature_k, bool extraordinary) {
  if (auto ok = check_temperature(temperature_k, 293.15, extraordinary ? 473.15 : 373.15); !ok)
    return std::unexpected(std::move(ok.error()));
  return Material::make(extraordinary ? "MgO:LiNbO3 (e)" : "MgO:LiNbO3 (o)",
                        temperature_fit(extraordinary ? tromvel_e : tromvel_o, temperature_k),
                        provenance("tromvel-2008", temperature_k,
                                   "our own transcription of Eqs. (2)-(3) and Table 1 as corrected by the erratum "
                                   "(the authors' erratum, Appl. Phys. B, 2010)",
                                   "5 mol% MgO-doped congruent LiNbO3; fitted to QPM SHG and OPO tuning"),
                        0.5, extraordinary ? 4.0 : 1.62);
}

IndexModel entries::tromvel_model(bool extraordinary) {
  // printed_e and printed_o have the same type, so the reference binds directly to one of them.
  const auto& printed = extraordinary ? printed_e : printed_o;
  std::vector<Row> rows;  // the row maker: (label, value) per label
  // Yields ten rows, one per coefficient, in the order a1 to a6 and then b1 to b4.
  for (std::size_t i = 0; i < tromvel_labels.size(); ++i) rows.push_back({tromvel_labels[i], printed[i]});
  // Both axes use 297.65 K (24.5 °C), where f vanishes, as the third temperature value.
  return IndexModel{
      .id = extraordinary ? "tromvel-2008-e" : "tromvel-2008-o",
      .name = std::string("Tromvel et al. 2008, ") + (extraordinary ? "nₑ" : "nₒ"),
      .axes = {extraordinary ? Axis::Extraordinary : Axis::Ordinary},
      .formula = "n^2 = a_1 + b_1 f + \\frac{a_2 + b_2 f}{\\lambda^2 - (a_3 + b_3 f)^2} + \\frac{a_4 + b_4 "
                 "f}{\\lambda^2 - a_5^2} - a_6\\lambda^2, \\quad f = (T - 24.5)(T + 570.82)",
      .legend = "$\\lambda$ in µm; $T$ in °C; $f$ vanishes at the reference temperature 24.5 °C",
      .tables = {{"Table 1 as corrected by the 2010 erratum, 5% MgO-doped CLN",
                  {"", extraordinary ? "$n_e$" : "$n_o$"},
                  std::move(rows)}},
      .accuracy = "no absolute accuracy is given; the fit agrees with another group's extraordinary-index data to "
                  "below 1.7e-4 (1.05–4 µm, 20–200 °C) and with the Kavitra et al. data (columns exchanged) to below "
                  "3.1e-4 for n_e (0.5–3 µm) and 2.2e-4 for n_o",
      .sources = {src("tromvel-2008", "Eqs. (2)–(3); Table 1 of the 2010 erratum")},
      .sample = extraordinary ? "valid from 0.5 to 4 µm and 20 to 200 °C (Sec. 5); fitted to QPM SHG and OPO tuning "
                                "of 5% MgO-doped CLN"
                              : "'considered reliable only for wavelengths up to 1620 nm and roughly 20–100 °C' "
                                "(Sec. 5)",
      .temperature = extraordinary ? temperature(293.15, 473.15, 297.65) : temperature(293.15, 373.15, 297.65),
      .composition = std::nullopt,
      .builder = extraordinary ? tromvel_e_builder : tromvel_o_builder,
      .range_um = {0.5, extraordinary ? 4.0 : 1.62},
      .is_default = false,
  };
}

// Assembles the MgO-doped entry: the room-temperature pair, one temperature model per axis and
// seven tensors, with no constants.
Entry entries::linbo3_mgo() {
  // The first text column lists the first six numbers of mgo, which kavitra_pair uses as n_e.
  IndexModel kavitra{
      .id = "kavitra-1997-mgo",
      .name = "Kavitra et al. 1997",
      .axes = {Axis::Ordinary, Axis::Extraordinary},
      .formula = "n^2 - 1 = \\frac{B_1\\lambda^2}{\\lambda^2 - C_1} + \\frac{B_2\\lambda^2}{\\lambda^2 - C_2} + "
                 "\\frac{B_3\\lambda^2}{\\lambda^2 - C_3}",
      .legend = "$\\lambda$ in µm, $C_i$ in µm²; at 21 °C; the columns are used exchanged (Tromvel et al., Sec. "
                "4.3.1), so that $n_o > n_e$",
      .tables = {{"Table 2, 5 mol% MgO-doped LiNbO₃ at 21 °C, columns as printed",
                  {"", "printed $n_o$ (used as $n_e$)", "printed $n_e$ (used as $n_o$)"},
                  labelled_rows({"$B_1$", "$C_1$ (µm²)", "$B_2$", "$C_2$ (µm²)", "$B_3$", "$C_3$ (µm²)"},
                                {{"2.2454", "2.4272"},
                                 {"0.01242", "0.01478"},
                                 {"1.3005", "1.4617"},
                                 {"0.05313", "0.05612"},
                                 {"6.8972", "9.6536"},
                                 {"331.33", "371.216"}})}},
      .accuracy = "the fit is within 2e-4 of every measured index",
      .sources = {src("kavitra-1997", "Table 2, Fig. 2"), src("tromvel-2008", "Sec. 4.3.1 (the exchanged columns)")},
      .sample = "5 mol% MgO-doped congruent LiNbO₃; minimum deviation on prisms from 0.4 to 5.0 µm at 21 °C",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = kavitra_mgo_builder,
      .range_um = {0.4, 5.0},
      .is_default = true,
  };

  Entry e{
      .id = "linbo3-mgo",
      .name = "Lithium niobate, 5 mol% MgO",
      .formula = "MgO:LiNbO₃",
      .description = "Congruent lithium niobate doped with 5 mol% MgO against photorefractive damage, the usual "
                     "crystal of periodically poled frequency converters.",
      .crystal = trigonal_3m(),
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = coming::missing(coming::of("linbo3-mgo")),
      .references = references::references({"kavitra-1997", "tromvel-2008", "delvaran-1997", "nuvisel-1992",
                                            "tusvelo-2017", "gribsol-2017", "walprin-2007"}),
      .kind = EntryKind::Ferroelectric,
  };
  // The room-temperature pair comes first and is the default; the e and o temperature models
  // follow.
  e.models.push_back(std::move(kavitra));
  e.models.push_back(tromvel_model(true));
  e.models.push_back(tromvel_model(false));

  e.tensors.push_back(delvaran_d(1.064, 25.0, 4.4));
  e.tensors.push_back(delvaran_d(1.313, 20.3, 3.4));
  e.tensors.push_back(delvaran_d(0.852, 28.4, 4.9));
  // Only r13 and r33 are given, at 0.6328 µm. They were measured at constant stress and are stored
  // as unclamped.
  e.tensors.push_back(tensor(TensorKind::R, "3m", 0.6328, "r₁₃ and r₃₃, bulk, unclamped, 633 nm", Clamping::Unclamped,
                             {{1, 3, 9.3, 0.04}, {3, 3, 30.1, 0.2}}, src("tusvelo-2017", "Table 2, MgO-doped CLN"),
                             "bulk 5% MgO-doped congruent LiNbO₃ at constant stress"));
  // r22 is added at 0.6328, 1.064 and 1.55 µm through walprin_r22.
  e.tensors.push_back(walprin_r22(0.6328, 6.2, 0.02));
  e.tensors.push_back(walprin_r22(1.064, 5.12, 0.02));
  e.tensors.push_back(walprin_r22(1.55, 4.82, 0.05));
  return e;
}

}  // namespace quarnelite::material::catalogue
