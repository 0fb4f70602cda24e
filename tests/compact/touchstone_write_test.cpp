/*
 * Tests the Touchstone writer, the scientific number text it uses, and conversion to and from
 * circuit::Spectrum. A worked example and a line-layout test pin the exact output. Random records
 * from record_of are written and parsed back across versions, layouts, two-port orders, units and
 * number formats: RI must read back bit for bit, and MA and DB within a few ulps. Other tests
 * check the order in which write() refuses bad input, and that write_file replaces a file only on
 * success, leaves no temporary file and never replaces a folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "compact/touchstone.hpp"
#include "format/number.hpp"
#include "touchstone_test_support.hpp"

namespace quarnelite::compact::touchstone {
namespace {

using testing::failure;
using C = std::complex<double>;

// `shortest` is the fewest mantissa digits that read back to the same double. d1, d4 and d6 fix
// the number of significant digits. The exponent has no "+" and no padding.
TEST(TouchstoneNumberText, ShortestAndDigitCounts) {
  struct Case {
    double x;
    const char *shortest, *d1, *d4, *d6;
  };
  // Rounding can carry into the exponent: 999.96 with 4 digits becomes 1.000e3. Exact 2.5 with 1
  // digit gives 2e0, and -0.0 keeps its sign.
  const Case cases[] = {
      {50, "5e1", "5e1", "5.000e1", "5.00000e1"},
      {0.5, "5e-1", "5e-1", "5.000e-1", "5.00000e-1"},
      {2.5, "2.5e0", "2e0", "2.500e0", "2.50000e0"},
      {1.5e9, "1.5e9", "2e9", "1.500e9", "1.50000e9"},
      {0.125, "1.25e-1", "1e-1", "1.250e-1", "1.25000e-1"},
      {999.96, "9.9996e2", "1e3", "1.000e3", "9.99960e2"},
      {1e-7, "1e-7", "1e-7", "1.000e-7", "1.00000e-7"},
      {0.0, "0e0", "0e0", "0.000e0", "0.00000e0"},
      {-0.0, "-0e0", "-0e0", "-0.000e0", "-0.00000e0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::scientific(c.x), c.shortest);
    for (auto [digits, expected] : {std::pair{1, c.d1}, {4, c.d4}, {6, c.d6}}) {
      std::string out;
      format::append_scientific(out, c.x, digits);
      EXPECT_EQ(out, expected) << c.x << " with " << digits;
    }
  }
  // The computed quotient is not exactly 193414.48903225806, so its shortest text ends in 808. The
  // GHz output of the worked example depends on this value.
  EXPECT_EQ(format::scientific(1.9341448903225806e14 / 1e9), "1.9341448903225808e5");
}

// Wavelengths are in micrometres. The results are dereferenced, so callers must pass valid,
// equally sized square matrices. Port names p0, p1, ... follow the size of the first matrix.
circuit::Spectrum spectrum_of(std::vector<double> wavelengths, std::vector<std::vector<std::vector<C>>> rows) {
  std::vector<units::Wavelength> w;
  for (double x : wavelengths) w.push_back(*units::Wavelength::um(x));
  std::vector<circuit::SMatrix> s;
  std::size_t n = rows.front().size();
  for (auto& r : rows) s.push_back(*circuit::SMatrix::from_rows(r));
  std::vector<std::string> names;
  for (std::size_t p = 0; p < n; ++p) names.push_back("p" + std::to_string(p));
  return *circuit::Spectrum::make(names, w, s);
}

// 1.55 um becomes 299792458 / 1.55e-6 = 1.9341448903225806e14 Hz. The two ports are written in
// 12_21 order as pairs for N11, N12, N21, N22, giving 0 0, 1 0, 1 0, 0 0.
TEST(TouchstoneWrite, TheWorkedExample) {
  const auto spectrum = spectrum_of({1.55}, {{{0, 1}, {1, 0}}});
  const auto record = Touchstone::from_spectrum(spectrum, false);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record->write(),
            "! written by quarnelite\n[Version] 2.0\n# Hz S RI R 5e1\n[Number of Ports] 2\n[Two-Port Data Order] "
            "12_21\n[Number of Frequencies] 1\n[Matrix Format] Full\n[Network Data]\n1.9341448903225806e14 0e0 0e0 "
            "1e0 0e0 1e0 0e0 0e0 0e0\n[End]\n");
  const auto conjugated = Touchstone::from_spectrum(spectrum, true);
  const std::string text = *conjugated->write();
  // Conjugation turns every zero imaginary part into -0e0, so the sign of zero shows in the
  // output.
  EXPECT_NE(text.find("\n1.9341448903225806e14 0e0 -0e0 1e0 -0e0 1e0 -0e0 0e0 -0e0\n"), std::string::npos);
  auto in_ghz = *record;
  in_ghz.unit = Unit::GHz;
  // Writing in GHz divides the frequency by 1e9, which gives the same text as the last check of
  // the number test.
  EXPECT_NE(in_ghz.write()->find("\n1.9341448903225808e5 "), std::string::npos);
  EXPECT_NE(record->write(4)->find("# Hz S RI R 5.000e1\n"), std::string::npos);
  // Precision 4 applies to the resistances and the matrix values, while the frequency keeps its
  // shortest form.
  EXPECT_NE(record->write(4)->find("1.9341448903225806e14 0.000e0"), std::string::npos);
}

// Each frequency is (k+1) GHz, shifted by less than 0.1 GHz, so the values always increase. Matrix
// entries have real and imaginary parts in [-1, 1).
Touchstone record_of(std::size_t n, std::size_t frequencies, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(-1, 1);
  std::vector<double> f;
  std::vector<Matrix> m;
  for (std::size_t k = 0; k < frequencies; ++k) {
    f.push_back(1e9 * double(k + 1) + value(rng) * 1e8);
    Matrix mat(n, std::vector<C>(n));
    for (auto& row : mat)
      for (auto& z : row) z = C(value(rng), value(rng));
    m.push_back(mat);
  }
  return *Touchstone::s_parameters(f, m);
}

// Symmetric data so that Lower and Upper keep every value.
void symmetrise(Touchstone& t) {
  // Copies each value above the diagonal to its mirror below it, so a Lower or Upper write loses
  // nothing.
  for (auto& m : t.matrices)
    for (std::size_t i = 0; i < m.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) m[i][j] = m[j][i];
}

TEST(TouchstoneWrite, RoundTripsAreBitIdenticalInRI) {
  std::mt19937 rng(5);
  for (std::size_t n : {1, 2, 3, 4, 16}) {
    for (Version version : {Version::One, Version::Two}) {
      for (MatrixFormat layout : {MatrixFormat::Full, MatrixFormat::Lower, MatrixFormat::Upper}) {
        for (TwoPortOrder order : {TwoPortOrder::Order21_12, TwoPortOrder::Order12_21}) {
          // Version 1 is only tried with a Full matrix and order 21_12, the only combination it
          // writes; see RefusalsInStepOrder.
          if (version == Version::One && (layout != MatrixFormat::Full || order != TwoPortOrder::Order21_12)) continue;
          // For ports other than 2 the order has no effect, so only one order is tried.
          if (n != 2 && order != TwoPortOrder::Order21_12 && version == Version::Two) continue;
          Touchstone t = record_of(n, 5, rng);
          if (layout != MatrixFormat::Full) symmetrise(t);
          t.version = version;
          t.matrix_format = layout;
          t.two_port_order = n == 2 ? order : TwoPortOrder::Order21_12;
          // A first resistance that differs from the others makes Version 2.0 write a [Reference]
          // line. Version 1 would refuse it.
          if (version == Version::Two) t.references[0] = 75;  // a [Reference] line
          const auto text = t.write();
          ASSERT_TRUE(text) << text.error().message();
          const auto back = Touchstone::parse_named(*text, std::nullopt, "round trip");
          ASSERT_TRUE(back) << failure(back) << "\n" << *text;
          EXPECT_EQ(back->frequencies, t.frequencies) << n;
          EXPECT_EQ(back->matrices, t.matrices) << n;
          EXPECT_EQ(back->references, t.references);
          EXPECT_EQ(back->version, version);
          EXPECT_EQ(back->matrix_format, layout);
          EXPECT_EQ(back->two_port_order, t.two_port_order);
          // Writing the parsed record must give the same text again.
          EXPECT_EQ(*back->write(), *text);  // and the text is a fixed point
        }
      }
    }
  }
}

// The fixed seed makes the random matrices the same on every run.
TEST(TouchstoneWrite, RoundTripsInEveryUnitAndFormat) {
  std::mt19937 rng(11);
  for (Unit unit : {Unit::Hz, Unit::KHz, Unit::MHz, Unit::GHz}) {
    for (NumberFormat format : {NumberFormat::RI, NumberFormat::MA, NumberFormat::DB}) {
      for (std::size_t n : {1, 2, 3, 4, 16}) {
        Touchstone t = record_of(n, 3, rng);
        // Frequencies as a file in this unit holds them: decimal text times the unit's factor.
        for (std::size_t k = 0; k < t.frequencies.size(); ++k) t.frequencies[k] = (1.25 + double(k)) * factor(unit);
        t.unit = unit;
        t.format = format;
        const auto back = Touchstone::parse_named(*t.write(), std::nullopt, "round trip");
        ASSERT_TRUE(back) << failure(back);
        EXPECT_EQ(back->frequencies, t.frequencies);
        EXPECT_EQ(back->unit, unit);
        EXPECT_EQ(back->format, format);
        for (std::size_t k = 0; k < t.matrices.size(); ++k)
          for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
              const C a = t.matrices[k][i][j], b = back->matrices[k][i][j];
              if (format == NumberFormat::RI) {
                EXPECT_EQ(a, b);
              } else {
                // Magnitude and angle in degrees go through cos and sin: a few ulps.
                EXPECT_LE(std::abs(a - b), 8e-16 * std::max(1.0, std::abs(a)));
              }
            }
      }
    }
  }
}

// Order 21_12 puts the frequency and all four pairs on one line, in the order 11 21 12 22.
TEST(TouchstoneWrite, LayoutsOfTheDataLines) {
  Touchstone t = *Touchstone::s_parameters({1}, {Matrix{{C(11), C(12)}, {C(21), C(22)}}});
  t.two_port_order = TwoPortOrder::Order21_12;
  EXPECT_NE(t.write()->find("\n1e0 1.1e1 0e0 2.1e1 0e0 1.2e1 0e0 2.2e1 0e0\n"), std::string::npos);
  t.matrix_format = MatrixFormat::Lower;
  EXPECT_NE(t.write()->find("[Two-Port Data Order] 21_12\n"), std::string::npos);
  // In Lower format each matrix row gets its own line, and each continuation line starts with a
  // blank: 11, then 21 22. Upper gives 11 12, then 22.
  EXPECT_NE(t.write()->find("\n1e0 1.1e1 0e0\n 2.1e1 0e0 2.2e1 0e0\n"), std::string::npos);
  t.matrix_format = MatrixFormat::Upper;
  EXPECT_NE(t.write()->find("\n1e0 1.1e1 0e0 1.2e1 0e0\n 2.2e1 0e0\n"), std::string::npos);

  Matrix five(5, std::vector<C>(5, C(1)));
  Touchstone v1 = *Touchstone::s_parameters({1, 2}, {five, five});
  v1.version = Version::One;
  v1.two_port_order = TwoPortOrder::Order21_12;
  const std::string text = *v1.write();
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // Two header lines plus 2 frequencies times 5 rows times 2 lines. Each 5-value row is split into
  // 4 pairs and then 1 pair.
  ASSERT_EQ(all.size(), 2u + 20u);
  EXPECT_EQ(all[0], "! written by quarnelite (Touchstone Rev. 1.1 syntax)");
  EXPECT_EQ(all[1], "# Hz S RI R 5e1");
  // Only the first line of each frequency begins with the frequency. In Version 1 the continuation
  // lines have no leading blank.
  EXPECT_EQ(all[2], "1e0 1e0 0e0 1e0 0e0 1e0 0e0 1e0 0e0");
  EXPECT_EQ(all[3], "1e0 0e0");
  EXPECT_EQ(all[4], "1e0 0e0 1e0 0e0 1e0 0e0 1e0 0e0");
  const auto back = Touchstone::parse_named(text, std::nullopt, "five");
  ASSERT_TRUE(back) << failure(back);
  EXPECT_EQ(back->matrices, v1.matrices);

  Matrix three = {{C(1), C(2), C(3)}, {C(4), C(5), C(6)}, {C(7), C(8), C(9)}};
  const std::string v2 = *Touchstone::s_parameters({1}, {three})->write();
  // In Version 2.0 a 3-port Full matrix is written one row per line.
  EXPECT_NE(v2.find("\n1e0 1e0 0e0 2e0 0e0 3e0 0e0\n 4e0 0e0 5e0 0e0 6e0 0e0\n 7e0 0e0 8e0 0e0 9e0 0e0\n[End]\n"),
            std::string::npos);
}

TEST(TouchstoneWrite, RefusalsInStepOrder) {
  Touchstone t = *Touchstone::s_parameters({1}, {Matrix{{C(0), C(1)}, {C(1), C(0)}, }});
  // Precision must be 1 to 17 digits, and 17 is accepted.
  EXPECT_EQ(t.write(0).error().message(), "invalid touchstone precision: takes 1 to 17 significant digits, not 0");
  EXPECT_EQ(t.write(18).error().message(), "invalid touchstone precision: takes 1 to 17 significant digits, not 18");
  EXPECT_TRUE(t.write(17));
  t.references = {50, 75};
  // In Version 2.0, different resistances go into [Reference], while the option line keeps the
  // first one.
  EXPECT_NE(t.write()->find("[Reference] 5e1 7.5e1\n"), std::string::npos);
  EXPECT_NE(t.write()->find("# Hz S RI R 5e1\n"), std::string::npos);
  t.version = Version::One;
  EXPECT_EQ(t.write().error().message(),
            "invalid touchstone data: Version 1 has one reference resistance for every port; write Version 2.0");
  t.references = {50, 50};
  // With equal resistances the next refusal is the order: Version 1 needs 21_12.
  EXPECT_EQ(t.write().error().message(),
            "invalid touchstone data: Version 1 writes full matrices, 2 ports in the order N11 N21 N12 N22");
  t.two_port_order = TwoPortOrder::Order21_12;
  t.format = NumberFormat::DB;
  // A zero entry has no decibel value, so the whole write is refused. In MA the same zero is
  // written as magnitude 0, angle 0.
  EXPECT_EQ(t.write().error().message(), "invalid touchstone data: a zero value has no decibels: write it in RI or MA");
  t.format = NumberFormat::MA;
  EXPECT_NE(t.write()->find("\n1e0 0e0 0e0 1e0 0e0 1e0 0e0 0e0 0e0\n"), std::string::npos);
  t.frequencies.clear();
  // An empty record is refused before precision 0 is checked, so the frequency check comes first.
  EXPECT_EQ(t.write(0).error().message(), "invalid touchstone data: needs at least one frequency");
}

// The wavelengths are given unsorted, and the record sorts them by increasing frequency: 1.6 um,
// then 1.55 um, then 1.5 um.
TEST(TouchstoneSpectrum, ConversionsBothWays) {
  const auto spectrum = spectrum_of({1.5, 1.6, 1.55}, {{{1}}, {{2}}, {{C(3, 0.5)}}});
  const auto t = Touchstone::from_spectrum(spectrum, false);
  ASSERT_TRUE(t);
  // Longest wavelength first.
  EXPECT_EQ(t->matrices[0][0][0], C(2));
  EXPECT_EQ(t->matrices[1][0][0], C(3, 0.5));
  EXPECT_EQ(t->frequencies[1], 299792458.0 / (1.55 * 1e-6));
  // Converting back conjugates with true, so 3+0.5i becomes 3-0.5i. The ports become o1... rather
  // than the names given.
  const auto back = t->spectrum(true);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ports, std::vector<std::string>{"o1"});
  EXPECT_EQ(back->wavelengths[1].value(), 1.55);
  EXPECT_EQ(back->matrices[1](0, 0), C(3, -0.5));
  const auto w = Touchstone::s_parameters({299792458.0 / (1.52 * 1e-6)}, {Matrix{{C(0)}}})->wavelengths();
  // Converting 1.52 um to a frequency and back does not return 1.52 exactly.
  EXPECT_EQ((*w)[0].value(), 1.5199999999999998);

  // Equal wavelengths give equal frequencies, which are refused because frequencies must strictly
  // increase.
  EXPECT_EQ(Touchstone::from_spectrum(spectrum_of({1.5, 1.5}, {{{1}}, {{2}}}), false).error().message(),
            "invalid touchstone data: frequencies must increase, but 199861638666666.66 Hz follows 199861638666666.66 Hz");
  EXPECT_EQ(Touchstone::from_spectrum(*circuit::Spectrum::make({"a"}, {}, {}), false).error().message(),
            "invalid touchstone data: needs at least one frequency");
  auto y = *t;
  y.parameter = Parameter::Y;
  EXPECT_EQ(y.spectrum(false).error().message(),
            "invalid touchstone data: holds Y-parameters, and only S-parameters convert to S-matrices");
  auto zero = *Touchstone::parse_named("# Hz S RI\n0 1 0\n", std::nullopt, "z");
  // A frequency of 0 Hz gives an infinite wavelength, which the wavelength check refuses.
  EXPECT_EQ(zero.spectrum(false).error().message(), "invalid wavelength: must be positive and finite, got inf um");
}

TEST(TouchstoneWriteFile, ReplacesAtomicallyAndKeepsTheOldFileOnFailure) {
  // A fresh folder each run: one left by an earlier run (a FIFO in it, say) must not meet this one.
  std::string dir = ::testing::TempDir() + "touchstone_write_XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in `dir` with the new folder's name.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/data.s2p";
  std::ofstream(path) << "old content";
  const auto spectrum = spectrum_of({1.55, 1.5}, {{{0, 1}, {1, 0}}, {{0, 0.5}, {0.5, 0}}});
  const auto t = *Touchstone::from_spectrum(spectrum, false);
  auto bad = t;
  bad.format = NumberFormat::DB;
  // DB with the zero entries fails while the text is built, so the existing file must be left
  // untouched.
  EXPECT_FALSE(bad.write_file(path));
  const auto read_all = [](const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(read_all(path), "old content");
  ASSERT_TRUE(t.write_file(path));
  const auto back = Touchstone::read(path);
  ASSERT_TRUE(back) << failure(back);
  const auto s = back->spectrum(false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ports, (std::vector<std::string>{"o1", "o2"}));
  // The spectrum keeps the record's order of increasing frequency, so 1.55 um comes first and the
  // matrix for 1.5 um is second.
  EXPECT_EQ(s->wavelengths[0].value(), 1.55);
  EXPECT_EQ(s->matrices[1](0, 1), C(0.5));
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"data.s2p"});
  const auto missing = t.write_file(dir + "/no/such/folder/x.s2p");
  ASSERT_FALSE(missing);
  // The message is the path followed by the system's error text.
  EXPECT_EQ(missing.error().message(), dir + "/no/such/folder/x.s2p: No such file or directory");
  // A path with an embedded NUL, or a path that is a folder, fails as an Io error.
  EXPECT_TRUE(t.write_file(std::string("a\0b", 3)).error().is<error::Io>());
  EXPECT_TRUE(t.write_file(dir).error().is<error::Io>());
  ::mkdir((dir + "/sub").c_str(), 0700);
  EXPECT_FALSE(t.write_file(dir + "/sub"));  // a folder is never replaced
  struct stat info {};
  EXPECT_EQ(::stat((dir + "/sub").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Removes the temporary folder, including the "sub" folder created above.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quarnelite::compact::touchstone
