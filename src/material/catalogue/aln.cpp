// AlN: one-term Sellmeier fits of Al-polar and N-polar films (ordinary and
// extraordinary), with the d and r tensors of bulk crystal and film.
#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"
#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Table I: label, A_o, B_o (nm), A_e, B_e (nm).
struct AlnRow {
  // Display name of the polarity, reused in the provenance text.
  const char* label;
  double a_o, b_o_nm, a_e, b_e_nm;
};
// Index 0 is Al-polar and 1 is N-polar. The printed table, the two builders and
// domvasta_2015_model all use the same order. B values are in nm, as tabulated.
constexpr AlnRow aln_rows[] = {{"Al-polar", 3.131, 136.0, 3.318, 138.0}, {"N-polar", 3.11, 135.0, 3.31, 140.0}};

// The same as printed, with the uncertainties: (value, ±) of A_o, B_o, A_e, B_e.
constexpr std::array<std::array<std::string_view, 2>, 4> printed[] = {
    {{{"3.131", "0.01"}, {"136", "1"}, {"3.318", "0.01"}, {"138", "1"}}},
    {{{"3.110", "0.02"}, {"135", "1"}, {"3.310", "0.01"}, {"140", "1"}}},
};

// Each builder fixes one polarity and ignores temperature and composition.
Result<std::vector<Material>> al_polar_builder(double, double) { return models::domvasta_2015(0); }
Result<std::vector<Material>> n_polar_builder(double, double) { return models::domvasta_2015(1); }

}  // namespace

// Polarities above 1 panic here, although domvasta_2015_model maps any nonzero value to N-polar;
// the builders only pass 0 or 1.
Result<std::vector<Material>> models::domvasta_2015(std::size_t polarity) {
  if (polarity > 1) panic("an AlN polarity of Table I");
  const AlnRow& row = aln_rows[polarity];
  Provenance p = provenance("domvasta-2015", std::nullopt,
                            "our own transcription of Eq. (10) and Table I, checked against the paper",
                            std::string(row.label) +
                                " AlN film (about 240 nm, MOCVD on sapphire), spectroscopic ellipsometry from 400 to "
                                "900 nm; accurate to 0.6%");
  // B goes from nm to µm, so 136 nm enters as 0.136. The 0.4 to 0.9 µm limits are the 400 to 900
  // nm ellipsometry span, and both axes share them.
  auto ordinary = Material::make("AlN (o)", Sellmeier{{{row.a_o, row.b_o_nm / 1000.0}}, 1.0}, p, 0.4, 0.9);
  auto extraordinary =
      Material::make("AlN (e)", Sellmeier{{{row.a_e, row.b_e_nm / 1000.0}}, 1.0}, std::move(p), 0.4, 0.9);
  return entries::wrap(std::move(ordinary), std::move(extraordinary));
}

// Any nonzero polarity selects the N-polar row of printed, with no panic here.
IndexModel entries::domvasta_2015_model(std::size_t polarity) {
  const bool al = polarity == 0;
  const std::string P = al ? "Al-polar" : "N-polar";
  const std::string p = al ? "al-polar" : "n-polar";
  // These are the printed strings, so "3.110" keeps its trailing zero. The four labels meet four
  // (value, ±) pairs, giving four rows.
  const auto& cells = printed[al ? 0 : 1];
  // The id is "domvasta-2015-al-polar" or "domvasta-2015-n-polar", built from the lower-case
  // polarity.
  return IndexModel{
      .id = "domvasta-2015-" + p,
      .name = "Domvasta et al. 2015, " + P,
      .axes = {Axis::Ordinary, Axis::Extraordinary},
      .formula = "n_{o,e}^2 = 1 + \\frac{A_{o,e}\\,\\lambda^2}{\\lambda^2 - B_{o,e}^2}",
      .legend = "$\\lambda$ in vacuum; $B$ in nm as the paper gives it",
      .tables = {{"Table I, " + P + " AlN, spectroscopic ellipsometry",
                  {"", "value", "±"},
                  labelled_rows({"$A_o$", "$B_o$ (nm)", "$A_e$", "$B_e$ (nm)"}, {cells.begin(), cells.end()})}},
      .accuracy = "0.6%, the paper's estimate for its ellipsometric dispersions (three other published data sets "
                  "spread about as much around them)",
      .sources = {src("domvasta-2015", "Eq. (10), Table I")},
      .sample = "an " + P +
                " AlN film about 240 nm thick, MOCVD on sapphire; fitted from 400 to 900 nm at room temperature (none "
                "stated). Multi-angle ellipsometry at 658 nm gives n_o and n_e within 0.006 of it (Table I)",
      .temperature = std::nullopt,
      .composition = std::nullopt,
      .builder = al ? al_polar_builder : n_polar_builder,
      .range_um = {0.4, 0.9},
      .is_default = al,
  };
}

Entry entries::aln() {
  Entry e{
      .id = "aln",
      .name = "Aluminium nitride",
      .formula = "AlN",
      .description = "A wide-gap (6 eV) wurtzite crystal, sputtered or epitaxial, for UV to mid-IR photonics, "
                     "piezoelectric and χ⁽²⁾ devices.",
      .crystal = Crystal{"6mm", "P6₃mc (No. 186)", "wurtzite", OpticAxis{"z (the c axis)", true},
                         "positive uniaxial: n_e − n_o ≈ 0.05 in the crystal and the epitaxial films; a sputtered film "
                         "can come out slightly negative",
                         false, CrystalSystem::Hexagonal},
      .models = {},
      .tensors = {},
      .constants = {},
      .missing = {},
      .references = references::references(
          {"domvasta-2015", "ombrelin-twendalo-1966", "fuvaski-2017", "yarmodic-1992", "delvaran-1997"}),
      .kind = EntryKind::Semiconductor,
  };
  // The Al-polar model goes first and is the only one marked default.
  e.models.push_back(domvasta_2015_model(0));
  e.models.push_back(domvasta_2015_model(1));

  const auto fuvaski = src("fuvaski-2017", "Tables 1 and 2");
  // d33 = 4.3 ± 0.3 and d31 = 0.1 with no uncertainty, the latter derived from the ratio. 4.3 /
  // 0.1 = 43 lies within the |d33/d31| = 45 ± 5 constant added below.
  e.tensors.push_back(tensor(TensorKind::D, "6mm", 1.03, "Maker fringes, 1030 nm", std::nullopt,
                             {{3, 3, 4.3, 0.3}, {3, 1, 0.1, std::nullopt}}, fuvaski,
                             "bulk single crystal; d31 from the ratio |d33/d31|, d15 not measured"));
  // The bulk crystal gives r33 = 1.16 ± 0.13 and r13 = 0.11 ± 0.02, both positive.
  e.tensors.push_back(tensor(TensorKind::R, "6mm", 0.633, "bulk, unclamped, 633 nm", Clamping::Unclamped,
                             {{3, 3, 1.16, 0.13}, {1, 3, 0.11, 0.02}}, fuvaski,
                             "bulk single crystal, at constant stress; r51 not measured"));
  // The sputtered film gives r33 = −0.59 against the crystal's +1.16, and an r13 = 0.67 larger
  // than its r33 in size.
  e.tensors.push_back(tensor(TensorKind::R, "6mm", 0.633, "sputtered film, 633 nm", Clamping::Unclamped,
                             {{3, 3, -0.59, 0.07}, {1, 3, 0.67, 0.07}}, src("yarmodic-1992", "p. 4138, abstract"),
                             "a sputtered polycrystalline film; its coefficients differ from the crystal's in size "
                             "and sign"));

  const auto ombrelin = src("ombrelin-twendalo-1966", "p. K6");
  const auto yarmodic = src("yarmodic-1992", "p. 4137");
  // The crystal's n_e − n_o = 2.22 − 2.17 = 0.05 gives the positive birefringence stated in the
  // crystal record.
  e.constants.push_back(Constant{"n_o", "the ordinary index of the crystal", "",
                                 "589 nm (Na D line); temperature not stated", ombrelin, 2.17, 0.05});
  e.constants.push_back(
      Constant{"n_e", "the extraordinary index of the crystal", "", "589 nm (Na D line)", ombrelin, 2.22, 0.05});
  // The sputtered film's n_e − n_o = 2.086 − 2.092 = −0.006 is the slightly negative case the
  // crystal record allows for sputtered films.
  e.constants.push_back(Constant{"n_o", "the ordinary index of a sputtered film", "",
                                 "633 nm, 2.1 µm film on glass, 'a typical result'", yarmodic, 2.092, 0.0002});
  e.constants.push_back(
      Constant{"n_e", "the extraordinary index of a sputtered film", "", "633 nm", yarmodic, 2.086, 0.001});
  e.constants.push_back(
      Constant{"|d_{33}/d_{31}|", "the ratio Maker fringes give directly", "", "1030 nm", fuvaski, 45.0, 5.0});
  return e;
}

}  // namespace quarnelite::material::catalogue
