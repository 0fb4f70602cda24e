/*
 * Tests the facade's Touchstone layer. That covers `parse_convention`, the flat Spectrum record
 * (ports, wavelengths and row-major S values) with its `to_library` and `of` conversions, and
 * `read_touchstone` and `write_touchstone` on files in a Scratch folder. Flat reads are compared
 * with `compact::touchstone::Touchstone`'s own spectrum, engineering against physics by
 * conjugation, and refusals by the text `reason` returns.
 */
#include "facade/touchstone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "circuit/spectrum.hpp"
#include "compact/touchstone.hpp"
#include "scratch.hpp"
#include "../support/error_reason.hpp"

namespace quarnelite::facade {
namespace {

using Complex = std::complex<double>;
using testing::reason;

// The shared tail of every refused-convention message; each case appends its input, quoted.
const std::string convention_reason =
    "is \"physics\" (e^(-iwt), quarnelite's) or \"engineering\" (e^(+jwt), most RF tools'), not ";

TEST(Convention, NamesInAnyAsciiCase) {
  // Only ASCII letters fold, so "PHYSİCS", with a non-ASCII capital I, is refused below.
  for (const char* name : {"physics", "Physics", "PHYSICS"}) EXPECT_EQ(parse_convention(name), Convention::Physics);
  for (const char* name : {"engineering", "ENGINEERING", "enGineering"})
    EXPECT_EQ(parse_convention(name), Convention::Engineering);
  struct Case {
    std::string name, quoted;
  };
  // `quoted` is the input as the message shows it, with quotes, backslashes and newlines escaped.
  const Case refused[] = {{"", "\"\""}, {"rf", "\"rf\""}, {" physics", "\" physics\""}, {"a\"b\\\n", "\"a\\\"b\\\\\\n\""},
                          {"PHYSİCS", "\"PHYSİCS\""}};
  for (const Case& c : refused)
    EXPECT_EQ(reason(parse_convention(c.name).error()), "time convention | " + convention_reason + c.quoted);
}

TEST(FlatSpectrum, MakeChecksOnlyTheCount) {
  // Needs nλ·n·n values: 2·3·3 = 18, and 17 is one short.
  EXPECT_EQ(reason(Spectrum::make({"a", "b", "c"}, {1.5, 1.6}, std::vector<Complex>(17)).error()),
            "spectrum | needs (nλ, n, n) = (2, 3, 3) values, got 17");
  // The count must match exactly: zero wavelengths need zero values, so a single value is refused.
  EXPECT_EQ(reason(Spectrum::make({"a"}, {}, std::vector<Complex>(1)).error()),
            "spectrum | needs (nλ, n, n) = (0, 1, 1) values, got 1");
  EXPECT_EQ(reason(Spectrum::make({}, {1.5}, std::vector<Complex>(1)).error()),
            "spectrum | needs (nλ, n, n) = (1, 0, 0) values, got 1");
  // Bad wavelengths and values are the library's to refuse, later.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(Spectrum::make({"a"}, {-1.0}, {Complex(nan, 0)}));
  // Zero ports and zero wavelengths need 0 values, so the empty record is accepted.
  EXPECT_TRUE(Spectrum::make({}, {}, {}));
  EXPECT_TRUE(Spectrum::make({}, {1.5, 1.6}, {}));
}

TEST(FlatSpectrum, ToLibraryAndBackIsRowMajor) {
  // Values for 1.6 come first as rows (1+2i, 3+4i) and (5+6i, 7+8i), then those for 1.5.
  const Spectrum flat = *Spectrum::make({"p", "q"}, {1.6, 1.5},
                                         {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {-1, 0}, {0, -1}, {0.5, 0}, {0, 0.5}});
  const auto library = flat.to_library();
  ASSERT_TRUE(library) << library.error().message();
  EXPECT_EQ(library->ports, flat.ports);
  ASSERT_EQ(library->wavelengths.size(), 2u);
  // Wavelengths keep the order they were given in, so 1.5 stays second.
  EXPECT_EQ(library->wavelengths[1].value(), 1.5);
  // Row-major within each wavelength: index r·n + c = 0·2 + 1 = 1.
  EXPECT_EQ(library->matrices[0](0, 1), Complex(3, 4));  // row 0, column 1 of the first wavelength
  // The second wavelength starts at index 4, so row 1, column 0 is 4 + 1·2 + 0 = 6, the value 0.5.
  EXPECT_EQ(library->matrices[1](1, 0), Complex(0.5, 0));
  const Spectrum back = Spectrum::of(*library);
  EXPECT_EQ(back.ports, flat.ports);
  EXPECT_EQ(back.wavelength_um, flat.wavelength_um);
  EXPECT_EQ(back.s, flat.s);
}

TEST(FlatSpectrum, ToLibraryRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every wavelength is checked before any matrix is made.
  const Spectrum both = *Spectrum::make({"a"}, {1.5, 0.0}, {{nan, 0}, {1, 0}});
  EXPECT_EQ(reason(both.to_library().error()), "wavelength | must be positive and finite, got 0 um");
  const Spectrum value = *Spectrum::make({"a"}, {1.5, 1.6}, {{1, 0}, {0, nan}});
  EXPECT_EQ(reason(value.to_library().error()), "S-matrix | every value must be finite, got 0+NaNi");
  // A record filled field by field with too few values is refused, not read past its end.
  Spectrum short_one;
  short_one.ports = {"a", "b"};
  short_one.wavelength_um = {1.5};
  short_one.s = {{1, 0}};
  EXPECT_EQ(reason(short_one.to_library().error()), "spectrum | needs (nλ, n, n) = (1, 2, 2) values, got 1");
}

class FacadeTouchstone : public testing::Scratch {};

TEST_F(FacadeTouchstone, ConventionsConjugateOnReadAndWrite) {
  // The frequencies decrease, 200 then 190.
  const std::string file = write("in.s2p", "# GHz S RI R 50\n200 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n"
                                             "190 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n");
  // Version 1 frequencies must increase: this one is refused as the reader words it.
  EXPECT_TRUE(read_touchstone(file, "physics").error().is<error::Parse>());
  // The same file rewritten with increasing frequencies, which the reader accepts.
  write("in.s2p", "# GHz S RI R 50\n190 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n200 1 0 0 1 0 -1 -1 0\n");
  const auto physics = read_touchstone(file, "Physics");
  const auto engineering = read_touchstone(file, "ENGINEERING");
  ASSERT_TRUE(physics) << physics.error().message();
  ASSERT_TRUE(engineering);
  // Without names in the file, ports are called o1, o2 and so on.
  EXPECT_EQ(physics->ports, (std::vector<std::string>{"o1", "o2"}));
  ASSERT_EQ(physics->wavelength_um.size(), 2u);
  // Wavelength in um is c / f · 1e6; 190 GHz gives about 1.578 um.
  EXPECT_NEAR(physics->wavelength_um[0], 299792458.0 / 190e9 * 1e6, 1e-9);
  // Version 1 two-port order is 11 21 12 22.
  EXPECT_EQ(physics->s[1], Complex(0.5, 0.6));
  EXPECT_EQ(physics->s[2], Complex(0.3, 0.4));
  for (std::size_t e = 0; e < physics->s.size(); ++e) EXPECT_EQ(engineering->s[e], std::conj(physics->s[e]));

  // Read and written in one convention, values are kept; across the two, conjugated.
  ASSERT_TRUE(write_touchstone(path("same.s2p"), *engineering, "engineering", std::nullopt));
  ASSERT_TRUE(write_touchstone(path("other.s2p"), *engineering, "physics", std::nullopt));
  const auto same = read_touchstone(path("same.s2p"), "physics");
  const auto other = read_touchstone(path("other.s2p"), "physics");
  ASSERT_TRUE(same && other);
  EXPECT_EQ(same->s, physics->s);
  for (std::size_t e = 0; e < physics->s.size(); ++e) EXPECT_EQ(other->s[e], std::conj(physics->s[e]));
}

// The flat read against the record's own conversion: same values in the same
// order, or the same error, over the layouts and formats a file may use.
TEST_F(FacadeTouchstone, FlatReadAgreesWithTheRecordsSpectrum) {
  struct Case {
    const char* name;
    const char* text;
  };
  // The cases cover RI, MA and DB data; Hz, MHz and GHz; version 2 lower and upper triangles; the
  // 12_21 two-port order; Y data; and a value that overflows.
  const Case cases[] = {
      {"ri.s2p", "# GHz S RI R 50\n190 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n200 1 0 0 1 0 -1 -1 0\n"},
      {"ma.s1p", "# MHz S MA R 75\n1 0.5 90\n2 0.25 -45\n"},
      {"db.s3p", "# Hz S DB R 50\n1e9 -3 10 -6 20 -9 30\n-1 40 -2 50 -3 60\n-4 70 -5 80 -6 90\n"},
      {"lower.s3p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 3\n[Number of Frequencies] 1\n"
                    "[Matrix Format] Lower\n[Network Data]\n1 1 2\n3 4 5 6\n7 8 9 10 11 12\n[End]\n"},
      {"upper.s3p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 3\n[Number of Frequencies] 1\n"
                    "[Matrix Format] Upper\n[Network Data]\n1 1 2 3 4 5 6\n7 8 9 10\n11 12\n[End]\n"},
      {"order.s2p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
                    "[Number of Frequencies] 1\n[Network Data]\n1 1 2 3 4 5 6 7 8\n[End]\n"},
      {"y.s1p", "# GHz Y RI R 50\n1 1 0\n"},
      {"huge.s1p", "# GHz S DB R 50\n1 7000 0\n"},  // 10^350: not finite
  };
  for (const Case& c : cases) {
    const std::string file = write(c.name, c.text);
    for (const char* convention : {"physics", "engineering"}) {
      const auto flat = read_touchstone(file, convention);
      // The record is read again for each convention so the flat read is compared with a fresh
      // conversion.
      const auto record = compact::touchstone::Touchstone::read(file);
      ASSERT_TRUE(record) << c.name;
      // `true` asks the record for engineering values.
      const auto spectrum = record->spectrum(std::string_view(convention) == "engineering");
      // When the record's own conversion fails, as with Y data or a non-finite value, the flat
      // read must fail with the same text.
      if (!spectrum) {
        ASSERT_FALSE(flat) << c.name;
        EXPECT_EQ(flat.error().message(), spectrum.error().message()) << c.name;
        continue;
      }
      ASSERT_TRUE(flat) << c.name << ": " << flat.error().message();
      const Spectrum expected = Spectrum::of(*spectrum);
      EXPECT_EQ(flat->ports, expected.ports) << c.name;
      EXPECT_EQ(flat->wavelength_um, expected.wavelength_um) << c.name;
      EXPECT_EQ(flat->s, expected.s) << c.name;
    }
  }
}

// A frequency without a finite wavelength is refused by the reader at its
// line, as a negative one, in both versions; the record alone reads it.
TEST_F(FacadeTouchstone, ZeroFrequencyIsRefusedAtItsLine) {
  const struct {
    const char* name;
    const char* text;
    const char* place;
    const char* message;
  } cases[] = {
      {"v1.s1p", "# GHz S RI R 50\n! dc\n0 0.5 0\n1 0.5 0\n", "line 3", "a frequency of 0 has no finite wavelength"},
      {"minus.s1p", "# Hz S RI\n-0 0.5 0\n", "line 2", "a frequency of -0 has no finite wavelength"},
      {"v2.s1p", "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 1\n[Number of Frequencies] 2\n"
                 "[Network Data]\n0 1 0\n1 1 0\n[End]\n",
       "line 6", "a frequency of 0 has no finite wavelength"},
      {"negative.s1p", "# GHz S RI R 50\n-1 0.5 0\n", "line 2", "a frequency can't be negative, got -1"},
  };
  for (const auto& c : cases) {
    const std::string file = write(c.name, c.text);
    const std::string expected = fmt::format("can't read {}, {}: {}", file, c.place, c.message);
    for (const char* convention : {"physics", "engineering"})
      EXPECT_EQ(read_touchstone(file, convention).error().message(), expected);
    const bool negative = std::string_view(c.name) == "negative.s1p";
    // The record reader accepts the zero frequencies and refuses only the negative one.
    EXPECT_EQ(compact::touchstone::Touchstone::read(file).has_value(), !negative) << c.name;
  }
}

TEST_F(FacadeTouchstone, ConventionBeforeTheFile) {
  // The convention is checked before the file is opened: a bad one gives its error even for a
  // missing file, and a good one then gives Io.
  EXPECT_EQ(reason(read_touchstone(path("missing.s2p"), "rf").error()), "time convention | " + convention_reason + "\"rf\"");
  EXPECT_TRUE(read_touchstone(path("missing.s2p"), "physics").error().is<error::Io>());
  // The zero wavelength would also be wrong, but the empty convention is refused first and no file
  // is made.
  const Spectrum s = *Spectrum::make({"a"}, {0.0}, {{1, 0}});
  EXPECT_EQ(reason(write_touchstone(path("x.s1p"), s, "", std::nullopt).error()),
            "time convention | " + convention_reason + "\"\"");
  EXPECT_FALSE(std::filesystem::exists(path("x.s1p")));
}

TEST_F(FacadeTouchstone, NonSParametersAreRefused) {
  // Z data reads as a file but cannot become S-matrices.
  write("z.s1p", "# GHz Z RI R 50\n1 1 0\n");
  EXPECT_EQ(reason(read_touchstone(path("z.s1p"), "physics").error()),
            "touchstone data | holds Z-parameters, and only S-parameters convert to S-matrices");
}

TEST_F(FacadeTouchstone, WriteSortsByFrequencyAndKeepsTheOldFileOnFailure) {
  // Reading it back, in increasing frequency, gives 1.6 (value 2), 1.55 (3) and 1.5 (1).
  const Spectrum unordered = *Spectrum::make({"a"}, {1.5, 1.6, 1.55}, {{1, 0}, {2, 0}, {3, 0}});
  ASSERT_TRUE(write_touchstone(path("f.s1p"), unordered, "physics", 3));
  const auto back = read_touchstone(path("f.s1p"), "physics");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->s, (std::vector<Complex>{{2, 0}, {3, 0}, {1, 0}}));  // longest wavelength first
  const std::string before = read(path("f.s1p"));
  // With 3 significant digits, 1 is written as 1.00e0.
  EXPECT_NE(before.find("1.00e0"), std::string::npos) << before;

  // Two equal wavelengths give two equal frequencies and are refused.
  const Spectrum twice = *Spectrum::make({"a"}, {1.5, 1.5}, {{1, 0}, {2, 0}});
  const auto equal = write_touchstone(path("f.s1p"), twice, "physics", std::nullopt);
  ASSERT_FALSE(equal);
  EXPECT_EQ(equal.error().get_if<error::InvalidValue>()->what, "touchstone data");
  EXPECT_EQ(reason(write_touchstone(path("f.s1p"), unordered, "physics", 18).error()),
            "touchstone precision | takes 1 to 17 significant digits, not 18");
  // The precision is reported in full: 2^40 is 1099511627776.
  EXPECT_EQ(reason(write_touchstone(path("f.s1p"), unordered, "physics", std::uint64_t{1} << 40).error()),
            "touchstone precision | takes 1 to 17 significant digits, not 1099511627776");
  // None of the failed writes above touched the file written earlier.
  EXPECT_EQ(read(path("f.s1p")), before);
  // A folder in the way: an Io error, and the folder stays.
  std::filesystem::create_directories(path("taken.s1p"));
  EXPECT_TRUE(write_touchstone(path("taken.s1p"), unordered, "physics", std::nullopt).error().is<error::Io>());
  EXPECT_TRUE(std::filesystem::is_directory(path("taken.s1p")));
}

}  // namespace
}  // namespace quarnelite::facade
