/*
 * Tests the material catalogue: the ordered entry list from entries::all(), lookup by id through
 * entry(), default_model selection, each model's parameter records, ranges and builders, and the
 * family functions that generate models from a sample number, temperature or flag. Most checks
 * compare exact strings and exact doubles, so any change to an entry's text, table or derived
 * range needs the matching expectation changed here. The builders are called as a consumer calls
 * them, temperature first and composition second, with the parameter's default or NaN when the
 * model has no such parameter.
 */
#include "material/catalogue/catalogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "material/catalogue/entries.hpp"
#include "material/catalogue/models.hpp"
#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Passed to a builder for a parameter its model does not have; later tests show the builders
// ignore such arguments.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The builder's arguments as a consumer passes them: the parameter's default, else NaN.
Result<std::vector<Material>> build_at_defaults(const IndexModel& m) {
  return m.builder(m.temperature ? m.temperature->default_value : nan,
                   m.composition ? m.composition->default_value : nan);
}

// Sweeps every entry and model in turn and checks the following. Ids come in the listed order.
// Each entry has at least one model and exactly one default. Model ids are unique across the
// catalogue. Every source key appears among the entry's references. Parameter defaults lie within
// their bounds. Ranges are finite and non-empty. A default build gives one material per axis, with
// a finite index above 1 and a finite slope at both range ends and at the midpoint.
TEST(Catalogue, InvariantsOfTheWholeCatalogue) {
  const auto all = entries::all();
  const std::vector<std::string> ids = {"sio2", "si3n4", "si",  "gaas",   "algaas",    "ingap",
                                        "inp",  "aln",   "algan", "linbo3", "linbo3-mgo"};
  // Asserted rather than expected, so ids[i] below never reads past the list; a new entry needs
  // both this list and the model total at the end extended.
  ASSERT_EQ(all.size(), ids.size());
  // Shared by all entries, so a model id must be unique in the whole catalogue, not just within
  // its entry.
  std::set<std::string> model_ids;
  std::size_t models = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Entry& e = all[i];
    EXPECT_EQ(e.id, ids[i]);
    ASSERT_FALSE(e.models.empty()) << e.id;
    int defaults = 0;
    for (const auto& m : e.models) {
      SCOPED_TRACE(m.id);
      ++models;
      // Adding the flag counts the flagged models, which the check after the loop requires to be
      // exactly one.
      defaults += m.is_default;
      EXPECT_TRUE(model_ids.insert(m.id).second) << "duplicate model id";
      for (const auto& s : m.sources) {
        bool found = false;
        // A source counts as found when any reference of the same entry has its key; references of
        // other entries do not count.
        for (const auto& r : e.references) found = found || r.key == s.key;
        EXPECT_TRUE(found) << s.key;
      }
      // Pointers to the two optional parameters let one loop check both; a model without a
      // parameter skips it.
      for (const auto* p : {&m.temperature, &m.composition}) {
        if (!*p) continue;
        EXPECT_LE((*p)->min, (*p)->default_value);
        EXPECT_LE((*p)->default_value, (*p)->max);
      }
      // A NaN end would fail both this and the ordering check below, since every comparison with
      // NaN is false.
      EXPECT_TRUE(std::isfinite(m.range_um.first) && std::isfinite(m.range_um.second));
      EXPECT_LT(m.range_um.first, m.range_um.second);
      const auto built = build_at_defaults(m);
      ASSERT_TRUE(built.has_value()) << built.error().message();
      // One material per axis: a model listing ordinary and extraordinary axes must build two.
      ASSERT_EQ(built->size(), m.axes.size());
      for (const auto& material : *built) {
        // Both range ends are sampled, so each built material must evaluate at its own inclusive
        // ends, not just inside them.
        for (const double w : {material.shortest_um(), 0.5 * (material.shortest_um() + material.longest_um()),
                               material.longest_um()}) {
          const auto eps = material.permittivity(w);
          ASSERT_TRUE(eps.has_value());
          const auto [n, slope] = material.model().index_and_slope(w);
          EXPECT_TRUE(std::isfinite(n.real()) && n.real() > 1.0) << material.name() << " at " << w;
          EXPECT_TRUE(std::isfinite(slope.real())) << material.name() << " at " << w;
        }
      }
    }
    EXPECT_EQ(defaults, 1) << e.id;
    // Compared by address, so default_model must return a reference to the flagged element inside
    // e.models itself, not a copy.
    EXPECT_EQ(&default_model(e), &*std::find_if(e.models.begin(), e.models.end(),
                                                [](const IndexModel& m) { return m.is_default; }));
  }
  // The total over all entries; adding or removing a model anywhere changes it.
  EXPECT_EQ(models, 29u);
}

// Lookup is by exact bytes. Different case, a trailing space, a prefix of an id and the empty
// string all find nothing.
TEST(Catalogue, LookupIsByteExact) {
  EXPECT_EQ(entry("sio2")->name, "Fused silica");
  EXPECT_EQ(entry("si")->name, "Silicon");
  EXPECT_EQ(entry("linbo3")->id, "linbo3");
  for (const char* id : {"SiO2", "sio2 ", "", "si3", "linbo", "algaas "})
    EXPECT_FALSE(entry(std::string_view(id)).has_value()) << id;
  // The three-byte view ends in a NUL; a lookup that stopped at the NUL, as C strings do, would
  // wrongly find "si".
  EXPECT_FALSE(entry(std::string_view("si\0", 3)).has_value());
}

// Every id finds its entry, and a lookup hands out a copy: changing it never
// shows in the next lookup.
TEST(Catalogue, LookupsFindEveryEntryAsAnIndependentCopy) {
  for (const auto& e : entries::all()) {
    auto found = entry(e.id);
    ASSERT_TRUE(found) << e.id;
    EXPECT_EQ(found->name, e.name);
    EXPECT_EQ(found->formula, e.formula);
    EXPECT_EQ(found->models.size(), e.models.size());
    EXPECT_EQ(found->tensors, e.tensors);
    EXPECT_EQ(found->references, e.references);
    found->name = "changed";
    found->models.clear();
    const auto again = entry(e.id);
    EXPECT_EQ(again->name, e.name);
    EXPECT_EQ(again->models.size(), e.models.size());
  }
}

// Checks each entry's default model in catalogue order, the parameter records of a few models,
// axis names and the order of a two-axis build.
TEST(Catalogue, DefaultModelsAxesAndParameters) {
  const auto all = entries::all();
  const char* defaults[] = {"brenvaud-1965",          "dormaze-2015",           "tesmor-1980",
                            "brotaven-2003",          "wendaclo-2000",          "vespolin-1986",
                            "glavorin-esplika-1965-298k", "domvasta-2015-al-polar", "domvasta-2013-sample-1",
                            "kavitra-1997-congruent", "kavitra-1997-mgo"};
  // defaults[i] pairs with all[i], so this array follows the entry order checked in the first
  // test.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(default_model(all[i]).id, defaults[i]);
  // The gaas entry clears the default its family builder set.
  EXPECT_FALSE(all[3].models[1].is_default);
  EXPECT_EQ(all[3].models[1].id, "wendaclo-2000-gaas");
  // Without any flag, the first model is the default.
  Entry e = all[0];
  // With every flag cleared, the fallback to the first model is what gets tested.
  for (auto& m : e.models) m.is_default = false;
  EXPECT_EQ(default_model(e).id, "brenvaud-1965");

  // The arguments are minimum, maximum and default; the record compares field by field as symbol,
  // name, unit, 30 minimum, 300 maximum and 295 default.
  const Parameter t = entries::temperature(30.0, 300.0, 295.0);
  EXPECT_EQ(t, (Parameter{"T", "temperature", "K", 30.0, 300.0, 295.0}));
  EXPECT_EQ(all[0].models[1].temperature, t);
  // The composition of the first algaas model has no unit and defaults to 0.3.
  EXPECT_EQ(all[4].models[0].composition, (Parameter{"x", "Al fraction", "", 0.0, 1.0, 0.3}));
  EXPECT_EQ(all[5].models[0].composition->default_value, 0.0);
  EXPECT_EQ(all[5].models[0].composition->name, "Al content (In₀.₄₉Ga₀.₅₁₋ₓAlₓP)");
  // The third model of linbo3-mgo has its own temperature bounds and default.
  EXPECT_EQ(all[10].models[2].temperature, entries::temperature(293.15, 373.15, 297.65));

  EXPECT_EQ(debug(Axis::Isotropic), "Isotropic");
  EXPECT_EQ(debug(Axis::Ordinary), "Ordinary");
  EXPECT_EQ(debug(Axis::Extraordinary), "Extraordinary");
  // Two axes: ordinary then extraordinary, and the builder keeps that order.
  const auto& aln = all[7].models[0];
  ASSERT_EQ(aln.axes, (std::vector<Axis>{Axis::Ordinary, Axis::Extraordinary}));
  // This model has neither parameter, so both arguments are NaN.
  const auto materials = aln.builder(nan, nan);
  // Each material's name is the formula with an axis suffix, "(o)" then "(e)", in the order of
  // axes.
  EXPECT_EQ((*materials)[0].name(), "AlN (o)");
  EXPECT_EQ((*materials)[1].name(), "AlN (e)");
  // An algan model that builds only the ordinary axis.
  EXPECT_EQ(all[8].models[7].axes, std::vector<Axis>{Axis::Ordinary});
}

// Derived ranges are compared as exact doubles, so reordering the arithmetic that derives them can
// break these equalities even when the values barely move.
TEST(Catalogue, DerivedRanges) {
  const auto all = entries::all();
  const auto range = [&](std::size_t e, std::size_t m) { return all[e].models[m].range_um; };
  EXPECT_EQ(range(4, 1), std::make_pair(0.6933463818364837, 1.7));
  EXPECT_EQ(range(5, 0), std::make_pair(0.9537246153846154, 2.0664033333333336));
  EXPECT_EQ(range(5, 1), std::make_pair(0.6888011111111112, 24.79684));
  EXPECT_EQ(range(5, 2), std::make_pair(0.2254258181818182, 0.6525484210526317));
  EXPECT_EQ(range(6, 0), std::make_pair(0.925255223880597, 2.0664033333333336));
  EXPECT_EQ(range(6, 1), std::make_pair(0.8811954513148543, 2.0664033333333336));
  // These two lower ends are pinned only to 5e-8; the upper end of the first algaas model is
  // exact.
  EXPECT_NEAR(range(3, 1).first, 0.8880395, 5e-8);
  EXPECT_NEAR(range(4, 0).first, 0.6764801, 5e-8);
  EXPECT_EQ(range(4, 0).second, 3.0);
  // The range of selvanko-1974 is that of x = 0.3 whatever x a caller passes.
  EXPECT_NE((*all[4].models[1].builder(nan, 0.0))[0].shortest_um(), range(4, 1).first);
}

TEST(Catalogue, BuildersIgnoreParametersTheirModelLacks) {
  const auto all = entries::all();
  // wendaclo-2000-gaas ignores x; glavorin-esplika-1965-77k ignores T.
  const auto& gaas = all[3].models[1];
  // Equal materials for x = 0 and x = 0.7 show that x never reaches this model.
  EXPECT_EQ((*gaas.builder(300.0, 0.0))[0], (*gaas.builder(300.0, 0.7))[0]);
  EXPECT_EQ((*gaas.builder(300.0, 0.7))[0].name(), "GaAs");
  const auto& inp77 = all[6].models[1];
  // Passing 500 K and x = 3 is not refused, and the provenance still reads 77 K.
  EXPECT_EQ((*inp77.builder(500.0, 3.0))[0].provenance().temperature_k, 77.0);
  // Even 1e9 K and x = -5 build, so this model's builder checks neither argument.
  EXPECT_TRUE(all[0].models[0].builder(1e9, -5.0).has_value());
  // Errors of the model functions pass through unchanged.
  const auto refused = all[0].models[1].builder(29.9, nan);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "invalid temperature: 29.9 is outside the model's range 30 to 300");
}

// Two axes: both materials in order, else the first error (the ordinary one wins).
TEST(Catalogue, WrapKeepsAxisOrderAndTheFirstError) {
  // The arguments are name, model, an empty provenance, then the shortest and longest wavelength
  // in um.
  const auto o = Material::make("o", material::Constant{2.0, 0.0}, {}, 1.0, 2.0);
  const auto e = Material::make("e", material::Constant{2.1, 0.0}, {}, 1.0, 2.0);
  const auto both = entries::wrap(o, e);
  ASSERT_TRUE(both.has_value());
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].name(), "o");
  EXPECT_EQ((*both)[1].name(), "e");
  // Ranges of 2 to 1 um are empty, so these makes return errors, which wrap receives as results.
  const auto bad_o = Material::make("bad o", material::Constant{2.0, 0.0}, {}, 2.0, 1.0);
  const auto bad_e = Material::make("bad e", material::Constant{2.0, 0.0}, {}, 2.0, 1.0);
  EXPECT_EQ(entries::wrap(o, bad_e).error().message(), "invalid material: bad e: the range 2 um to 1 um is empty");
  EXPECT_EQ(entries::wrap(bad_o, bad_e).error().message(), "invalid material: bad o: the range 2 um to 1 um is empty");
  EXPECT_EQ(entries::wrap(bad_o, e).error().message(), "invalid material: bad o: the range 2 um to 1 um is empty");
}

// Checks that the family functions generate the expected records. These cover the names, ids,
// default flags, sample texts and table rows derived from a sample number, temperature or flag.
// Only the temperatures and sample numbers they know are accepted.
TEST(Catalogue, FamilyRecords) {
  const IndexModel s8 = entries::domvasta_2013_model(8);
  EXPECT_EQ(s8.name, "Al0.105Ga0.895N, N-polar (sample 8)");
  // Sample 8 has only the two TE rows, which matches its one-material build below.
  EXPECT_EQ(s8.tables[0].rows.size(), 2u);
  EXPECT_EQ(s8.sample, "a N-polar film; too rough for n_e, which the paper doesn't give");
  EXPECT_EQ(s8.builder(nan, nan)->size(), 1u);
  const IndexModel s1 = entries::domvasta_2013_model(1);
  EXPECT_EQ(s1.name, "GaN, III-polar (sample 1)");
  // Sample 1 comes out flagged as default; it is the algan entry's default checked earlier.
  EXPECT_TRUE(s1.is_default);
  EXPECT_EQ(s1.tables[0].rows, (std::vector<std::vector<std::string>>{
                                   {"$A_{TE}$", "4.180"}, {"$B_{TE}$ (nm)", "182.8"},
                                   {"$A_{TM}$", "4.300"}, {"$B_{TM}$ (nm)", "195.42"}}));
  EXPECT_EQ(entries::domvasta_2013_model(2).name, "Al0.025Ga0.975N, III-polar (sample 2)");
  EXPECT_EQ(entries::domvasta_2013_model(9).name, "Al0.3Ga0.7N, N-polar (sample 9)");
  EXPECT_FALSE(entries::domvasta_2013_model(9).is_default);

  // Takes the temperature in kelvin; 77 and 298 are accepted here, and 300 panics at the end of
  // this test.
  const IndexModel inp77 = entries::glavorin_esplika_model(77.0);
  EXPECT_EQ(inp77.id, "glavorin-esplika-1965-77k");
  EXPECT_EQ(inp77.name, "Glavorin & Esplika 1965, 77 K");
  EXPECT_FALSE(inp77.is_default);
  EXPECT_EQ(inp77.sample, "77 K; measured from 0.60 eV to the band edge (1.407 eV, Table II)");
  EXPECT_EQ(entries::glavorin_esplika_model(298.0).sample,
            "298 K; measured from 0.60 eV to the band edge (1.34 eV, Table II)");

  EXPECT_EQ(entries::domvasta_2015_model(5).id, "domvasta-2015-n-polar");
  EXPECT_EQ(entries::domvasta_2015_model(1).tables[0].rows[0],
            (std::vector<std::string>{"$A_o$", "3.110", "0.02"}));
  EXPECT_EQ(entries::tromvel_model(true).tables[0].rows[2], (std::vector<std::string>{"$a_3$", "0.2020"}));
  EXPECT_EQ(entries::tromvel_model(false).name, "Tromvel et al. 2008, nₒ");

  // The gaas variant has no composition and is built as default; the gaas entry clears that flag.
  const IndexModel gaas = entries::wendaclo_model(true);
  EXPECT_FALSE(gaas.composition.has_value());
  EXPECT_TRUE(gaas.is_default);
  EXPECT_EQ(entries::wendaclo_model(false).tables[0].rows[5][0], "$c_5$");

  const IndexModel kalputo = entries::kalputo_table_model();
  // Each row holds a value, n, k, and the computed eps1 and eps2, formatted to three decimals.
  ASSERT_EQ(kalputo.tables[0].rows.size(), 37u);
  // eps1 = n^2 - k^2 and eps2 = 2nk, computed: 1.943^2 - 3.236^2 = -6.696, 2 * 1.943 * 3.236 = 12.575.
  EXPECT_EQ(kalputo.tables[0].rows[0], (std::vector<std::string>{"5.5", "1.943", "3.236", "-6.696", "12.575"}));
  EXPECT_EQ(kalputo.tables[0].rows[33][1], "3.680");
  EXPECT_EQ(kalputo.tables[0].rows[36][0], "1.9");

  // Unsupported arguments throw Panic instead of returning an error.
  EXPECT_THROW(entries::glavorin_esplika_model(300.0), Panic);
  EXPECT_THROW(entries::domvasta_2013_model(0), Panic);
}

// Checks silica's texts verbatim, including a six-coefficient table row. It also checks that it
// has no missing items, its amorphous kind, and its two tensors in the order D then R.
TEST(Catalogue, SilicaTextsInFull) {
  const auto e = *entry("sio2");
  EXPECT_EQ(e.models[0].sample, "20 °C (Provenance: 293.15 K); the index relative to air");
  EXPECT_EQ(e.models[1].tables[0].rows[3],
            (std::vector<std::string>{"$T^3$", "-1.59700E-09", "1.44546E-09", "-9.20275E-08", "7.77072E-11",
                                      "-1.09482E-08", "-5.07660E-07"}));
  EXPECT_EQ(e.references[1].key, "quodane-salvine-2006");
  EXPECT_TRUE(e.missing.empty());
  EXPECT_EQ(e.kind, EntryKind::Amorphous);
  ASSERT_EQ(e.tensors.size(), 2u);
  EXPECT_EQ(e.tensors[0].kind, TensorKind::D);
  EXPECT_EQ(e.tensors[1].kind, TensorKind::R);
}

}  // namespace
}  // namespace quarnelite::material::catalogue
