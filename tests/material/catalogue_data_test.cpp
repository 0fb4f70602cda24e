// Symmetry patterns, tensor and crystal records, references and the data
// still to come.
#include <gtest/gtest.h>

#include "material/catalogue/catalogue.hpp"
#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

using symmetry::Element;
using symmetry::Pattern;

// Runs call and returns the message of the Panic it throws, or "no panic" if it returns normally.
// Any other exception passes through and fails the test.
std::string panic_message(const auto& call) {
  try {
    call();
  } catch (const Panic& p) {
    return p.what();
  }
  return "no panic";
}

TEST(Symmetry, Patterns) {
  // The lookup is exact. An empty name, 4mm with the flag set, and the upper-case 3M all give no
  // pattern.
  EXPECT_FALSE(symmetry::pattern(false, "").has_value());
  EXPECT_FALSE(symmetry::pattern(true, "4mm").has_value());
  EXPECT_FALSE(symmetry::pattern(false, "3M").has_value());
  const auto cubic = symmetry::pattern(false, "m-3m");
  // With the flag false the table has 3 rows of 6; with it true it has 6 rows of 3, matching the
  // 6-row r tensors checked further down.
  ASSERT_EQ(cubic->size(), 3u);
  for (const auto& row : *cubic) EXPECT_EQ(row, std::vector<Pattern>(6, Pattern::zero()));
  const auto glass = symmetry::pattern(true, "∞∞m");
  ASSERT_EQ(glass->size(), 6u);
  for (const auto& row : *glass) EXPECT_EQ(row, std::vector<Pattern>(3, Pattern::zero()));
  const auto r3m = *symmetry::pattern(true, "3m");
  // Same holds a 1-based row and column and a sign. So Same(2, 2, -1) in the last row of 3m means
  // minus element 22, which is stored at pattern[1][1].
  EXPECT_EQ(r3m[5], (std::vector<Pattern>{Pattern::same(2, 2, -1), Pattern::zero(), Pattern::zero()}));
  EXPECT_EQ(r3m[1][2], Pattern::same(1, 3, 1));
  const auto d3m = *symmetry::pattern(false, "3m");
  EXPECT_EQ(d3m[0][5], Pattern::same(2, 2, -1));
  EXPECT_EQ(d3m[1][0], Pattern::same(2, 2, -1));
  // For 3m with the flag false, d22 is the independent element that d16 and d21 copy with sign -1.
  EXPECT_EQ(d3m[1][1], Pattern::independent());
  // Every Same points at an Independent element.
  for (const bool r : {false, true})
    for (const char* g : {"3m", "6mm", "-43m"}) {
      const auto pattern = *symmetry::pattern(r, g);
      for (const auto& row : pattern) {
        for (const auto& p : row) {
          if (p.tag == Pattern::Tag::Same) {
            // The 1-based row and column of each Same are shifted down by one to index the table,
            // and the target must not itself be a Same or Zero.
            EXPECT_EQ(pattern[p.row - 1][p.col - 1], Pattern::independent()) << g;
          }
        }
      }
    }
  // debug prints Same with its three fields in a fixed order.
  EXPECT_EQ(Pattern::same(2, 2, -1).debug(), "Same { row: 2, col: 2, sign: -1 }");
  EXPECT_EQ(Pattern::independent().debug(), "Independent");
  EXPECT_EQ(Pattern::zero().debug(), "Zero");
}

TEST(Symmetry, ExpansionOf6mm) {
  // Each element gives a 1-based row and column, a value and an optional uncertainty. Two are
  // given at 33; the 9.9 at 33 is dropped because 4.3 came first.
  const std::vector<Element> elements = {{3, 3, 4.3, 0.3}, {3, 1, 0.1, std::nullopt}, {3, 3, 9.9, std::nullopt}};
  const auto m = symmetry::cells(false, "6mm", elements);
  const Cell O = Cell::zero();
  // d15 was not given, so its independent cell stays unknown rather than zero.
  EXPECT_EQ(m[0], (std::vector<Cell>{O, O, O, O, Cell::unknown(), O}));
  // d24 stays a reference to d15 instead of taking a value.
  EXPECT_EQ(m[1], (std::vector<Cell>{O, O, O, Cell::same(1, 5, 1), O, O}));
  // The first element at a position wins.
  EXPECT_EQ(m[2], (std::vector<Cell>{Cell::of(0.1, std::nullopt), Cell::same(3, 1, 1), Cell::of(4.3, 0.3), O, O, O}));
}

TEST(Symmetry, BrokenInvariantsPanic) {
  // Supplying a value for an element that the group fixes by symmetry panics. The message names
  // the group and the element as two digits.
  EXPECT_EQ(panic_message([] { symmetry::cells(false, "6mm", std::vector<Element>{{2, 2, 1.0, std::nullopt}}); }),
            "6mm: element 22 isn't independent");
  // An unknown group panics even when no elements are given.
  EXPECT_EQ(panic_message([] { symmetry::cells(true, "4mm", {}); }), "a point group the catalogue knows");
  // These two only require some panic: row 4 does not exist in the 3-row table, and row 0 cannot
  // exist because positions are 1-based.
  EXPECT_NE(panic_message([] { symmetry::cells(false, "3m", std::vector<Element>{{4, 1, 1.0, std::nullopt}}); }),
            "no panic");
  EXPECT_NE(panic_message([] { symmetry::cells(true, "3m", std::vector<Element>{{0, 1, 1.0, std::nullopt}}); }),
            "no panic");
}

TEST(Tensors, Constructors) {
  const auto inp = *entry("inp");
  ASSERT_EQ(inp.tensors.size(), 8u);
  EXPECT_EQ(inp.tensors[0].conditions, "clamped, 1.5 µm");
  EXPECT_EQ(inp.tensors[0].clamping, Clamping::Clamped);
  EXPECT_EQ(inp.tensors[4].conditions, "unclamped, 1.5 µm");
  // cells is indexed from 0, so [3][0] is element 41.
  EXPECT_EQ(inp.tensors[0].cells[3][0], Cell::of(-1.68, std::nullopt));
  EXPECT_EQ(inp.tensors[0].source, entries::src("rodalve-zemprila-1984", "Table I"));

  // The wavelength is given in µm and printed in nm in the shortest form: 0.6328 becomes 632.8 and
  // 1.064 becomes 1064.
  EXPECT_EQ(entries::walprin_r22(0.6328, 6.2, 0.02).conditions, "r₂₂, bulk, unclamped, 632.8 nm");
  EXPECT_EQ(entries::walprin_r22(1.064, 5.12, 0.02).conditions, "r₂₂, bulk, unclamped, 1064 nm");
  EXPECT_EQ(entries::walprin_r22(1.55, 4.82, 0.05).conditions, "r₂₂, bulk, unclamped, 1550 nm");

  // The first argument appears as the composition "x = 0" in the conditions.
  const Tensor k = entries::keplion_d(0, 5.3, -7.4);
  EXPECT_EQ(k.conditions, "x = 0, Maker fringes, 1064 nm");
  // The measured values are halved: 5.3 gives 2.65 and -7.4 gives -3.7. The uncertainties come out
  // as 8% and 40% of the halved magnitudes.
  EXPECT_DOUBLE_EQ(k.cells[2][0].value, 2.65);
  EXPECT_DOUBLE_EQ(*k.cells[2][0].uncertainty, 0.212);
  EXPECT_DOUBLE_EQ(k.cells[2][2].value, -3.7);
  EXPECT_DOUBLE_EQ(*k.cells[2][2].uncertainty, 1.48);
  EXPECT_EQ(k.cells[0][4], Cell::unknown());  // d15
  EXPECT_EQ(k.wavelength_um, 1.064);

  // Gives the D tensor first, then the R tensor. Neither carries source, wavelength or clamping.
  const auto both = entries::centrosymmetric("m-3m", "note");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].kind, TensorKind::D);
  EXPECT_EQ(both[1].kind, TensorKind::R);
  for (const auto& t : both) {
    EXPECT_EQ(t.conditions, "zero by symmetry");
    EXPECT_FALSE(t.source.has_value());
    EXPECT_FALSE(t.wavelength_um.has_value());
    EXPECT_FALSE(t.clamping.has_value());
  }
  EXPECT_EQ(both[0].convention, d_convention);
  EXPECT_EQ(both[1].convention, r_convention);
  EXPECT_EQ(both[1].cells.size(), 6u);

  const Tensor d = entries::delvaran_d(1.064, 25.2, 4.6);
  EXPECT_EQ(d.conditions, "SHG, 1.064 µm");
  // This entry's convention extends the shared d convention with "; " and a note.
  EXPECT_TRUE(d.convention.starts_with(std::string(d_convention) + "; "));
  EXPECT_NE(d.convention.find("(d_rpq = χ⁽²⁾_rpq/2, IEEE/ANSI axes, x ⊥ the mirror plane)"), std::string::npos);
  EXPECT_EQ(d.cells[2][2], Cell::of(25.2, std::nullopt));
  EXPECT_EQ(d.cells[1][1], Cell::unknown());  // d22 is not measured

  // A constant gets the unit pm/V and fixed conditions, with no uncertainty.
  const Constant c = entries::faust_henry("d_{41}^{L}", "its lattice part", -44.0);
  EXPECT_EQ(c.unit, "pm/V");
  EXPECT_EQ(c.conditions, "1.064 µm, room temperature; d = χ⁽²⁾/2");
  EXPECT_FALSE(c.uncertainty.has_value());
}

TEST(Entries, RecordCountsKindsAndCrystals) {
  const auto all = entries::all();
  struct Expect {
    std::size_t tensors, constants, missing;
    EntryKind kind;
    const char* point_group;
    CrystalSystem system;
  };
  // The rows follow the order in which entries::all returns its entries, so inserting an entry
  // shifts every row below it and the fixed indices used further down.
  const Expect expect[] = {
      {2, 0, 0, EntryKind::Amorphous, "∞∞m", CrystalSystem::Amorphous},
      {2, 0, 0, EntryKind::Amorphous, "∞∞m", CrystalSystem::Amorphous},
      {2, 0, 0, EntryKind::Semiconductor, "m-3m", CrystalSystem::Cubic},
      {7, 1, 0, EntryKind::Semiconductor, "-43m", CrystalSystem::Cubic},
      {2, 0, 2, EntryKind::Semiconductor, "-43m", CrystalSystem::Cubic},
      {2, 1, 3, EntryKind::Semiconductor, "-43m", CrystalSystem::Cubic},
      {8, 5, 1, EntryKind::Semiconductor, "-43m", CrystalSystem::Cubic},
      {3, 5, 0, EntryKind::Semiconductor, "6mm", CrystalSystem::Hexagonal},
      {7, 0, 2, EntryKind::Semiconductor, "6mm", CrystalSystem::Hexagonal},
      {7, 3, 1, EntryKind::Ferroelectric, "3m", CrystalSystem::Trigonal},
      {7, 0, 1, EntryKind::Ferroelectric, "3m", CrystalSystem::Trigonal},
  };
  ASSERT_EQ(all.size(), std::size(expect));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].id);
    EXPECT_EQ(all[i].tensors.size(), expect[i].tensors);
    EXPECT_EQ(all[i].constants.size(), expect[i].constants);
    EXPECT_EQ(all[i].missing.size(), expect[i].missing);
    EXPECT_EQ(all[i].kind, expect[i].kind);
    EXPECT_EQ(all[i].crystal.point_group, expect[i].point_group);
    EXPECT_EQ(all[i].crystal.system, expect[i].system);
    // Only the first three entries, the ∞∞m and m-3m ones, are centrosymmetric.
    EXPECT_EQ(all[i].crystal.centrosymmetric, i < 3);
    // Every tensor carries its crystal's point group.
    for (const auto& t : all[i].tensors) EXPECT_EQ(t.point_group, all[i].crystal.point_group);
  }
  EXPECT_EQ(all[9].crystal, entries::trigonal_3m());
  EXPECT_EQ(all[3].crystal.space_group, "F-43m (No. 216)");
  EXPECT_EQ(all[6].constants[3].value, -44.0);
  EXPECT_EQ(all[7].constants[4].symbol, "|d_{33}/d_{31}|");
  EXPECT_EQ(all[8].tensors[6].conditions, "x = 0.666, Maker fringes, 1064 nm");
}

TEST(References, TableLookup) {
  const auto keys = references::keys();
  // There are 41 keys, in a fixed order, and no two are equal; the check compares every pair.
  ASSERT_EQ(keys.size(), 41u);
  EXPECT_EQ(keys.front(), "tesmor-1980");
  EXPECT_EQ(keys.back(), "kalputo-2002");
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]);
  // The result keeps the order of the request and its duplicates: three keys in give three records
  // out.
  const auto two = references::references({"kavitra-1997", "delvaran-1997", "kavitra-1997"});
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].key, "kavitra-1997");
  EXPECT_EQ(two[1].key, "delvaran-1997");
  EXPECT_EQ(two[0], two[2]);
  for (const auto& r : references::references(keys)) EXPECT_FALSE(r.citation.empty()) << r.key;
  // Keys match case-sensitively; an unknown key panics with the key in the message.
  EXPECT_EQ(panic_message([] { references::references({"Kavitra-1997"}); }), "no reference Kavitra-1997");
  EXPECT_EQ(entries::src("a", "b"), (Source{"a", "b"}));
}

TEST(References, DataStillToCome) {
  // Ids with nothing outstanding, the empty id included, give an empty list rather than failing.
  EXPECT_TRUE(coming::of("gaas").empty());
  EXPECT_TRUE(coming::of("aln").empty());
  EXPECT_TRUE(coming::of("").empty());
  const auto ingap = coming::of("ingap");
  ASSERT_EQ(ingap.size(), 3u);
  EXPECT_EQ(ingap[0].quantity, "r₄₁");
  EXPECT_EQ(ingap[1].quantity, "n from 1.8 to 1.9 eV");
  EXPECT_EQ(ingap[2].quantity, "bonded thin film");
  // Maps each row to a note. Row 1's note names its source, while rows 0 and 2 get the fixed text.
  const auto missing = coming::missing(ingap);
  EXPECT_EQ(missing[0].note, "coming when a measurement is published");
  EXPECT_EQ(missing[1].note, "from " + ingap[1].source + ", coming");
  EXPECT_EQ(missing[2].note, "coming when a measurement is published");
  const auto linbo3 = coming::of("linbo3");
  ASSERT_EQ(linbo3.size(), 1u);
  EXPECT_EQ(linbo3[0].quantity, "d₁₅");
  // Rows 1 and 8 name the same source; rows without a source have no citation.
  EXPECT_EQ(coming::of("algaas")[0].source, coming::of("inp")[0].source);
  for (const char* id : {"algaas", "ingap", "inp", "algan", "linbo3", "linbo3-mgo"})
    for (const auto& row : coming::of(id)) {
      // A row without a source must also have neither a citation nor a DOI.
      if (row.source.empty()) {
        EXPECT_TRUE(row.citation.empty() && row.doi.empty()) << row.quantity;
      }
    }
}

}  // namespace
}  // namespace quarnelite::material::catalogue
