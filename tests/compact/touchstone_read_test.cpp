/*
 * Tests the Touchstone reader through `testing::parse` (text plus an optional port count, with
 * messages prefixed "t") and through `Touchstone::read` on real files. The tests cover line ends,
 * comments and Unicode white space, option-line defaults and errors, number literals and range,
 * and Version 1 port counts and row layout. They also cover noise data, which of several faults
 * gets reported, file-system refusals, and long texts read in blocks. `Touchstone::check` is
 * tested for the order of its validation, and the fast number path must match `std::from_chars`
 * bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <random>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "compact/touchstone.hpp"
#include "touchstone_test_support.hpp"

namespace quarnelite::compact::touchstone {
namespace {

using testing::failure;
using testing::parse;

TEST(TouchstoneLines, EmptyCommentsAndLineEnds) {
  // A text of only comments and blank lines counts as empty, just like no text at all.
  EXPECT_EQ(failure(parse("! only a comment\n\n   \n")),
            "t: it is empty: a Touchstone file starts with an option line (#) or [Version]");
  EXPECT_EQ(failure(parse("")), "t: it is empty: a Touchstone file starts with an option line (#) or [Version]");
  // The same data with LF, CR LF and lone CR; a comment keeps its line number.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text = std::string("# GHz S RI") + end + "! note" + end + "1 0.5 0 ! c" + end + "2 x 0" + end;
    EXPECT_EQ(failure(parse(text)), "t, line 4: \"x\" is not a number") << end;
  }
  // A bare "#" means format MA, so "0.5 0" reads as magnitude 0.5 at angle 0.
  const auto one = parse("#\n1 0.5 0 ! a comment\n");
  ASSERT_TRUE(one) << failure(one);
  EXPECT_EQ(one->matrices[0][0][0], std::polar(0.5, 0.0));
  // A byte-order mark is not white space.
  EXPECT_EQ(failure(parse("\xEF\xBB\xBF# GHz S RI\n1 0 0\n")),
            "t, line 1: a Touchstone file starts with its option line (# <unit> <parameter> <format> R <n>), or "
            "[Version] 2.0");
  // Unicode white space separates tokens and is trimmed.
  const auto wide = parse("\u3000# Hz S RI\n1\u00a00.25\u20030.5\n");
  ASSERT_TRUE(wide) << failure(wide);
  EXPECT_EQ(wide->matrices[0][0][0], std::complex<double>(0.25, 0.5));
}

TEST(TouchstoneOptions, DefaultsOverridesAndErrors) {
  // The defaults are GHz, S, MA and 50 Ω, so a frequency of 1 becomes 1e9 Hz.
  const auto bare = parse("#\n1 2 0\n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->unit, Unit::GHz);
  EXPECT_EQ(bare->parameter, Parameter::S);
  EXPECT_EQ(bare->format, NumberFormat::MA);
  EXPECT_EQ(bare->references, std::vector<double>{50});
  EXPECT_EQ(bare->frequencies, std::vector<double>{1e9});
  // Options may come in any order and case, with or without a space after "#", and when two units
  // appear the later one (MHz) wins.
  for (const char* line : {"#mhz ri r 75 s", "# S RI MHz R 75", "# GHz MHz RI R 75"}) {
    const auto t = parse(std::string(line) + "\n1 2 0\n");
    ASSERT_TRUE(t) << line;
    EXPECT_EQ(t->unit, Unit::MHz) << line;
    EXPECT_EQ(t->format, NumberFormat::RI) << line;
    EXPECT_EQ(t->references, std::vector<double>{75}) << line;
  }
  // Each faulty option line is followed by one valid 1-port data line, so H is refused only
  // because of its port count.
  const std::pair<const char*, const char*> errors[] = {
      {"# GHz S RI R", "t, line 1: R must be followed by the reference resistance"},
      {"# GHz S RI R 0", "t, line 1: the reference resistance must be positive, got 0"},
      {"# GHz S RI R -5e1", "t, line 1: the reference resistance must be positive, got -5e1"},
      {"# GHz S RI R abc", "t, line 1: \"abc\" is not a number"},
      {"# GHz S XY", "t, line 1: \"XY\" isn't an option: the units are Hz, kHz, MHz, GHz; the parameters S, Y, Z, H, "
                     "G; the formats RI, MA, DB; and R n the reference"},
      {"# GHz H RI", "t, line 1: H- and G-parameters are defined for 2 ports only"},
  };
  for (const auto& [line, message] : errors) EXPECT_EQ(failure(parse(std::string(line) + "\n1 2 0\n")), message);
}

TEST(TouchstoneNumbers, LiteralsAndRange) {
  // An underflowing literal such as 1e-400 reads as zero and keeps its sign, 4.9e-324 is kept as a
  // subnormal, and forms such as "+1.5e2", "-.5" and "5." are accepted.
  const auto t = parse("# Hz S RI\n1 +1.5e2 -.5\n2 1e-400 -1E-400\n3 5. 4.9e-324\n");
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->matrices[0][0][0], std::complex<double>(150, -0.5));
  EXPECT_EQ(t->matrices[1][0][0].real(), 0.0);
  EXPECT_TRUE(std::signbit(t->matrices[1][0][0].imag()));
  EXPECT_EQ(t->matrices[2][0][0], std::complex<double>(5, 4.9e-324));
  // Overflow, non-finite words, hex, a bare or doubled sign, a comma, a second point, and an
  // exponent without digits on either side are all refused as not numbers.
  for (const char* bad : {"1e400", "nan", "inf", "0x10", "1e", "+-1", "--1", "1,5", "1.5.2", "e5"})
    EXPECT_EQ(failure(parse(std::string("# Hz S RI\n1 ") + bad + " 0\n")),
              "t, line 2: \"" + std::string(bad) + "\" is not a number");
}

// With no port count given, Version 1 takes n from the first frequency's values, which must equal
// 2n² + 1.
TEST(TouchstoneV1, PortCountFromTheData) {
  struct Case {
    std::string data;
    std::string result;  // port count or message
  };
  // Eight values, four pairs, are one full line of a 4-port row.
  const std::string row4 = " 1 0 1 0 1 0 1 0\n";
  // Worked counts: 3 values gives 1 port, 9 gives 2, 19 gives 3 and 33 gives 4. Eleven would need
  // n² = 5 and five would need n² = 2, neither a square, while an odd count of 6 values leaves a
  // pair unfinished.
  const Case cases[] = {
      {"1 0.1 0\n2 0.2 0\n", "1"},
      {"1 1 0 2 0 3 0 4 0\n", "2"},
      {"1 1 0 2 0 3 0\n 4 0 5 0 6 0\n 7 0 8 0 9 0\n", "3"},
      {"1" + row4 + row4 + row4 + row4, "4"},
      {"1 1 0\n 2 0 3 0 4 0 5 0\n",
       "t, line 2: the first frequency has 11 values, which isn't 2n² + 1 for any number of ports n; name the file "
       ".sNp or give the ports"},
      {"1 1 0 2 0\n2 1 0 2 0\n",
       "t, line 2: the first frequency has 5 values, which isn't 2n² + 1 for any number of ports n; name the file "
       ".sNp or give the ports"},
      {"1 1 0 2 0 3\n", "t, line 2: a data line is a frequency and then pairs of values: one is missing"},
  };
  for (const auto& c : cases) {
    const auto t = parse("# Hz S RI\n" + c.data);
    // A one-character result is the expected port count; anything longer is the expected message.
    if (c.result.size() == 1) {
      ASSERT_TRUE(t) << c.data << failure(t);
      EXPECT_EQ(std::to_string(t->matrices[0].size()), c.result);
      EXPECT_EQ(t->references.size(), t->matrices[0].size());
    } else {
      EXPECT_EQ(failure(t), c.result) << c.data;
    }
  }
}

// Version 1 refusals of counts and layout, each with its text and the port
// count given (by the file's name, say), if any.
TEST(TouchstoneV1, RefusesCountsAndLayouts) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> ports;
    std::string message;
  };
  // `five_pairs` is a frequency followed by four pairs, nine values in all.
  const std::string five_pairs = "# Hz S RI\n1 1 0 2 0 3 0 4 0\n";
  // The 5-port cases expect 25 pairs (50 values) per frequency. 3037000500 squared already exceeds
  // the largest signed 64-bit value, and, like 9999999999, it is refused before any data is read.
  // A second option line with no data after it counts as no data.
  const Case cases[] = {
      // Nine values to a line in a 3-port file break the row layout.
      {five_pairs, 3,
       "t, line 2: from 3 ports each row of the matrix (3 pairs) starts on a new line, four pairs to a line"},
      {"# Hz S RI\n1 1 0\n", 0, "t, at its end: a file has at least one port"},
      {"# Hz S RI\n1 1 0 2 0 3 0\n 4 0 5 0\n", 5,
       "t, line 2: from 3 ports each row of the matrix (5 pairs) starts on a new line, four pairs to a line"},
      {five_pairs + " 5 0\n", 5, "t, at its end: the data at frequency 1 stops after 10 of 50 values"},
      {five_pairs + " 5 0 6\n", 5, "t, line 3: a continuation line holds pairs of values: one is missing"},
      {"# Hz S RI\n1 1 0 2 0 3 0 4 0 5 0\n", 5,
       "t, line 2: Version 1 allows at most four pairs of values to a line, not 5"},
      {five_pairs, 1, "t, line 2: a 1-port file has 1 pairs of values on each frequency's line, not 4"},
      {"# Hz S RI\n1 1 0\n", 9999999999ULL, "t: 9999999999 ports is more than any file can hold"},
      {"# Hz S RI\n1 1 0\n", 3037000500ULL, "t: 3037000500 ports is more than any file can hold"},
      {"# GHz S RI\n1 1 0\n1.5 1 0\n1 1 0\n", std::nullopt, "t, line 4: frequencies must increase, but 1 follows 1.5"},
      {"# GHz S RI\n-1 1 0\n", std::nullopt, "t, line 2: a frequency can't be negative, got -1"},
      {"# Hz S RI\n1 1 0\n[Number of Ports] 1\n", std::nullopt,
       "t, line 3: keywords in square brackets need [Version] 2.0 as the file's first line"},
      {"# Hz S RI\n# MHz\n", std::nullopt, "t, at its end: there is no network data after the option line"},
  };
  // `c.ports` stands for a count given from outside, as a file name would give it; `std::nullopt`
  // lets the data decide.
  for (const auto& c : cases) EXPECT_EQ(failure(parse(c.text, c.ports)), c.message) << c.text;
}

TEST(TouchstoneV1, FivePortRowsRunOverTwoLines) {
  // Five ports: a row is a line of four pairs and a line of one.
  std::string five = "# Hz S RI\n1";
  // Each row is a line of four pairs and a line of one, and the very first line also starts with
  // the frequency "1".
  for (int r = 0; r < 5; ++r) five += " 1 0 2 0 3 0 4 0\n 5 0\n";
  const auto t = parse(five, 5);
  ASSERT_TRUE(t) << failure(t);
  // The last entry of the last row holds 5, so all 25 pairs were placed row by row.
  EXPECT_EQ(t->matrices[0][4][4], std::complex<double>(5, 0));
}

TEST(TouchstoneV1, TwoPortOrderFormatsAndFrequencies) {
  // Version 1 2-port data is ordered 11, 21, 12, 22, so the second pair lands at [1][0] and the
  // third at [0][1].
  const auto t = parse("# GHz S RI\n1 11 0 21 0 12 0 22 0\n1.5 0 0 0 0 0 0 0 0\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->matrices[0][1][0], std::complex<double>(21, 0));
  EXPECT_EQ(t->matrices[0][0][1], std::complex<double>(12, 0));
  EXPECT_EQ(t->frequencies, (std::vector<double>{1e9, 1.5e9}));
  EXPECT_EQ(t->version, Version::One);
  EXPECT_EQ(t->two_port_order, TwoPortOrder::Order21_12);
  // The frequency "-0" is accepted, so a negative zero does not count as negative.
  EXPECT_TRUE(parse("# GHz S RI\n-0 1 0\n"));
  // MA angles are in degrees: 1 at 90° gives cos(90°) ≈ 6.12e-17 as the real part, and magnitude
  // −1 at 0° stays −1.
  const auto ma = parse("# Hz S MA\n1 2 0\n2 1 90\n3 -1 0\n");
  ASSERT_TRUE(ma);
  EXPECT_EQ(ma->matrices[0][0][0], std::complex<double>(2, 0));
  EXPECT_EQ(ma->matrices[1][0][0].imag(), 1.0);
  EXPECT_NEAR(ma->matrices[1][0][0].real(), 6.123233995736766e-17, 1e-30);
  EXPECT_EQ(ma->matrices[2][0][0], std::complex<double>(-1, 0));
  // With DB, 20 dB is a magnitude of 10^(20/20) = 10.
  const auto db = parse("# Hz S DB\n1 20 0\n");
  EXPECT_EQ(db->matrices[0][0][0], std::complex<double>(10, 0));
  // A second option line changes nothing.
  EXPECT_EQ(parse("# Hz S RI\n# MHz\n1 1 0\n")->frequencies, std::vector<double>{1});
}

TEST(TouchstoneV1, NoiseAfterTwoPortData) {
  // Two 2-port frequencies are followed by five-value lines. A frequency that doesn't exceed the
  // last network frequency (1 after 2) starts the noise block, and all three noise lines are
  // counted.
  const std::string net = "# GHz S RI\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n";
  const auto t = parse(net + "1 2 0.5 30 0.3\n3 2 0.5 30 0.3\n0.5 1 1 1 1\n");
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->frequencies.size(), 2u);
  EXPECT_EQ(t->noise_frequencies, 3u);
  EXPECT_EQ(failure(parse(net + "1 2 0.5 30 0.3\n3 2 0.5 30\n")),
            "t, line 5: a line of noise parameters has 5 values, not 4");
  // Nine values at a lower frequency are network data out of order, not noise.
  EXPECT_EQ(failure(parse(net + "1 0 0 1 0 1 0 0 0\n")), "t, line 4: frequencies must increase, but 1 follows 2");
}

// Every token is read before any count or layout is judged: a bad token or a
// "[" line further on wins over an earlier fault, which stands otherwise.
TEST(TouchstoneV1, TokenErrorsWinOverEarlierFaults) {
  // Each fault is reported on its own, as checked just below, before a bad token is added further
  // on.
  const std::string faults[] = {
      "1 1 0\n1.5 1 0\n1 1 0\n",                 // frequencies out of order (line 4)
      "1 1 0 2 0\n2 1 0 2 0\n",                   // port count not derivable (line 2)
      "1 1 0 2 0 3\n",                            // a pair is missing (line 2)
      "1 0 0 1 0 1 0 0 0\n0.5 1 1 1\n",          // a noise line of four values (line 3)
  };
  for (const auto& fault : faults) {
    const std::string head = "# GHz S RI\n" + fault;
    const std::string alone = failure(parse(head));
    ASSERT_FALSE(alone.empty()) << fault;
    std::string later = head;
    for (int k = 0; k < 50; ++k) later += "9 1 0\n";
    EXPECT_EQ(failure(parse(later + "10 x 0\n")), "t, line " + std::to_string(2 + std::count(fault.begin(), fault.end(), '\n') + 50) + ": \"x\" is not a number") << fault;
    EXPECT_EQ(failure(parse(later + "[Number of Ports] 1\n")),
              "t, line " + std::to_string(2 + std::count(fault.begin(), fault.end(), '\n') + 50) +
                  ": keywords in square brackets need [Version] 2.0 as the file's first line")
        << fault;
    // Without a bad token further on, the fault itself is reported.
    EXPECT_EQ(failure(parse(head + "! trailing comment\n")), alone) << fault;
  }
  // A file given 0 ports with a bad token: the token wins too.
  EXPECT_EQ(failure(parse("# GHz S RI\n1 1 0\n2 y 0\n", 0)), "t, line 3: \"y\" is not a number");
}

TEST(TouchstoneRead, PortsFromTheFileNameAndBadFiles) {
  // A fresh folder each run: one left by an earlier run (a FIFO in it, say) must not meet this one.
  std::string dir = ::testing::TempDir() + "touchstone_read_XXXXXX";
  // `mkdtemp` replaces the XXXXXX in place, which needs the writable buffer that `dir.data()`
  // gives.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  // The temporary ofstream is closed at the end of the full expression, so the file is complete
  // before it is read.
  const auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  };
  // Nine values per line, yet the name says 3 ports.
  const std::string three = put("x.s3p", "# Hz S RI\n1 1 0 2 0 3 0 4 0\n");
  // File errors are prefixed with the full path, and the ".s3p" count is applied to the nine-value
  // line and refused.
  EXPECT_EQ(failure(Touchstone::read(three)),
            three + ", line 2: from 3 ports each row of the matrix (3 pairs) starts on a new line, four pairs to a line");
  // The extension's letters are matched regardless of case, so ".S2P" gives 2 ports.
  const auto upper = Touchstone::read(put("x.S2P", "# Hz S RI\n1 1 0 2 0 3 0 4 0\n"));
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->matrices[0].size(), 2u);
  // A plus sign in the count is still read as 1 port.
  const auto plus = Touchstone::read(put("x.s+1p", "# Hz S RI\n1 1 0\n"));
  ASSERT_TRUE(plus);
  // No usable extension: the count comes from the data.
  for (const char* name : {"x.sp", "x.s0p", "x.s-1p", "x.s4x", "x.txt", ".s2p", "noext"}) {
    const auto t = Touchstone::read(put(name, "# Hz S RI\n1 1 0\n"));
    ASSERT_TRUE(t) << name << failure(t);
    EXPECT_EQ(t->matrices[0].size(), 1u) << name;
  }
  // A missing file is reported with the system's error text after the path.
  const auto missing = Touchstone::read(dir + "/none.s2p");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), dir + "/none.s2p: No such file or directory");
  const auto folder = Touchstone::read(dir);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().is<error::Io>());
  const std::string fifo = dir + "/pipe.s2p";
  // A FIFO named like a 2-port file is refused by file type, with the path in the message.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto piped = Touchstone::read(fifo);
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().message(), fifo + ": not a regular file");
  // The seven-byte path has an embedded NUL and is refused as an I/O error.
  const auto nul = Touchstone::read(std::string("a\0b.s2p", 7));
  ASSERT_FALSE(nul);
  EXPECT_TRUE(nul.error().is<error::Io>());
  // A Latin-1 byte in a comment is refused as an I/O error when reading from a file, not as a
  // parse error.
  const auto latin = Touchstone::read(put("latin.s1p", "# Hz S RI\n1 1 0 ! \xE9t\xE9\n"));
  ASSERT_FALSE(latin);
  EXPECT_TRUE(latin.error().is<error::Io>());
  const auto dev = Touchstone::read("/dev/null");
  ASSERT_FALSE(dev);
  EXPECT_EQ(dev.error().message(), "/dev/null: not a regular file");
  // `remove_all` removes the folder along with the files and the FIFO made in it.
  std::filesystem::remove_all(dir);
}

// Large texts are split in blocks of lines: line numbers, comments, line
// ends and the UTF-8 check must not depend on where a block ends.
TEST(TouchstoneLines, LongTextsReadAcrossBlocks) {
  // 40000 numbered data lines, with comments mixed in, make a text well past any single block.
  constexpr int kLines = 40000;  // about 600 kB
  // `cr_at` ends that data line with a lone CR, `bad_at` replaces its real part with "x", and
  // `tail` is appended; since k starts at 1, 0 turns either off.
  const auto text = [](int cr_at, int bad_at, const std::string& tail) {
    std::string t = "# Hz S RI\n";
    for (int k = 1; k <= kLines; ++k) {
      // A comment line goes before every thousandth data line, which shifts the line numbers of
      // everything after it.
      if (k % 1000 == 0) t += "! a comment line\n";
      t += std::to_string(k) + (k == bad_at ? " x 0" : " 0.5 -0.25");
      // Every 97th data line also carries an inline comment.
      if (k % 97 == 0) t += " ! a comment";
      t += k == cr_at ? "\r" : "\n";  // a lone CR
    }
    return t + tail;
  };
  const auto plain = parse(text(0, 0, ""));
  ASSERT_TRUE(plain) << failure(plain);
  ASSERT_EQ(plain->frequencies.size(), std::size_t(kLines));
  EXPECT_EQ(plain->frequencies.back(), double(kLines));
  EXPECT_EQ(plain->matrices.back()[0][0], std::complex<double>(0.5, -0.25));
  // A lone carriage return late in the text ends its line like a line feed.
  const auto carriage = parse(text(kLines - 5, 0, ""));
  ASSERT_TRUE(carriage) << failure(carriage);
  EXPECT_EQ(carriage->frequencies, plain->frequencies);
  // Line k of the data is file line k + 1 + k / 1000 (the comment lines).
  for (const int k : {3, 4100, 21000, kLines - 1}) {
    const std::string at = "t, line " + std::to_string(k + 1 + k / 1000) + ": \"x\" is not a number";
    EXPECT_EQ(failure(parse(text(0, k, ""))), at) << k;
    EXPECT_EQ(failure(parse(text(kLines - 5, k, ""))), at) << k;
  }
  // From a file, bytes that aren't UTF-8 anywhere win over any other fault.
  const std::string path = ::testing::TempDir() + "touchstone_blocks_" + std::to_string(::getpid()) + ".s1p";
  for (const int cr_at : {0, 7, kLines - 5}) {
    std::ofstream(path, std::ios::binary) << text(cr_at, 3, "! caf\xE9\n");
    const auto latin = Touchstone::read(path);
    ASSERT_FALSE(latin) << cr_at;
    EXPECT_EQ(latin.error().message(), path + ": stream did not contain valid UTF-8") << cr_at;
    // The same tail in valid UTF-8 bytes, with no bad token, reads the same frequencies as the
    // plain text.
    std::ofstream(path, std::ios::binary) << text(cr_at, 0, "! caf\xC3\xA9\n");
    const auto utf8 = Touchstone::read(path);
    ASSERT_TRUE(utf8) << failure(utf8);
    EXPECT_EQ(utf8->frequencies, plain->frequencies);
  }
  ::unlink(path.c_str());
}

TEST(TouchstoneCheck, RefusesInvalidRecordsInOrder) {
  using M = Matrix;
  // `with` starts from a valid 2-port, 2-frequency record, applies one change, and returns "ok" or
  // `check`'s message.
  const auto with = [](auto change) {
    Touchstone t;
    t.references = {50, 50};
    t.frequencies = {1, 2};
    t.matrices = {M{{0, 0}, {0, 0}}, M{{0, 0}, {0, 0}}};
    change(t);
    const auto r = t.check();
    return r ? std::string("ok") : r.error().message();
  };
  EXPECT_EQ(with([](Touchstone&) {}), "ok");
  EXPECT_EQ(with([](Touchstone& t) { t.frequencies.clear(); }), "invalid touchstone data: needs at least one frequency");
  EXPECT_EQ(with([](Touchstone& t) { t.frequencies.push_back(3); }),
            "invalid touchstone data: needs one matrix per frequency: 3 frequencies, 2 matrices");
  EXPECT_EQ(with([](Touchstone& t) { t.matrices = {M{}, M{}}; }), "invalid touchstone data: needs at least one port");
  EXPECT_EQ(with([](Touchstone& t) { t.frequencies[0] = -1; }),
            "invalid touchstone data: frequencies must be finite and not negative, got -1 Hz");
  // A negative zero frequency passes, since it is not below zero.
  EXPECT_EQ(with([](Touchstone& t) { t.frequencies[0] = -0.0; }), "ok");
  // Equal frequencies are refused, so they must strictly increase.
  EXPECT_EQ(with([](Touchstone& t) { t.frequencies[1] = 1; }),
            "invalid touchstone data: frequencies must increase, but 1 Hz follows 1 Hz");
  EXPECT_EQ(with([](Touchstone& t) {
              // This matrix is both misshapen and holds a NaN; the shape is reported, so shape is
              // checked before values.
              t.matrices[1] = M{{0, 0}, {0}};
              t.matrices[1][0][0] = NAN;
            }),
            "invalid touchstone data: every matrix must be 2 x 2");
  EXPECT_EQ(with([](Touchstone& t) { t.matrices[1][1][0] = {0, INFINITY}; }),
            "invalid touchstone data: values must be finite");
  EXPECT_EQ(with([](Touchstone& t) { t.references = {50}; }),
            "invalid touchstone data: needs a reference resistance per port: 2 ports, 1 resistances");
  // A NaN resistance fails the positivity check, and the message prints it as NaN.
  EXPECT_EQ(with([](Touchstone& t) { t.references[1] = NAN; }),
            "invalid touchstone data: reference resistances must be positive, got NaN");
  // G-parameters on 2 ports pass, while H on one port (below) is refused.
  EXPECT_EQ(with([](Touchstone& t) { t.parameter = Parameter::G; }), "ok");
  EXPECT_EQ(with([](Touchstone& t) {
              t.parameter = Parameter::H;
              t.references = {50};
              t.matrices = {M{{0}}, M{{0}}};
            }),
            "invalid touchstone data: H- and G-parameters are defined for 2 ports only");
}

}  // namespace
}  // namespace quarnelite::compact::touchstone

namespace quarnelite::compact::touchstone {
namespace {

// Short literals take fast exact paths, some reading past a line's end; they
// must agree with the general correctly rounded conversion bit for bit,
// whatever blank, comment or line end follows them.
TEST(TouchstoneNumbers, FastPathAgreesWithTheGeneralConversion) {
  std::mt19937_64 rng(3);
  // Each literal has 1 to 19 digits, an optional minus, an optional point anywhere (`point` digits
  // before it, so 0 gives ".ddd"), and an optional exponent from −30 to 29.
  const auto literal = [&] {
    const int digits = 1 + int(rng() % 19);
    std::string text = (rng() % 2) ? "-" : "";
    for (int d = 0; d < digits; ++d) text.push_back(char('0' + rng() % 10));
    const int point = int(rng() % (digits + 1));
    if (point < digits) text.insert(text.size() - std::size_t(digits - point), ".");
    if (rng() % 2) text += (rng() % 2 ? "e" : "E") + std::to_string(int(rng() % 60) - 30);
    return text;
  };
  // `std::from_chars` gives the correctly rounded value that the reader must match.
  const auto value = [](const std::string& text) {
    double v;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  };
  const char* separators[] = {" ", "\t", "  ", "\u00a0", "\u3000"};
  // The line ends include comments that contain numbers and Unicode blanks before the break, so a
  // fast path that reads past a token must stop correctly.
  const char* ends[] = {"\n", "\r\n", "\r", "!c\n", " ! c 1.5\n", "\t\n", "\u00a0\n", "\u2003\n"};
  std::string text = "# Hz S RI\n";
  std::vector<std::complex<double>> expected;
  for (int k = 0; k < 4000; ++k) {
    const std::string re = literal(), im = literal();
    // The frequency k + 1 keeps frequencies increasing, so each line is one 1-port sample.
    text += std::to_string(k + 1) + " " + re + separators[rng() % 5] + im + ends[rng() % 8];
    expected.emplace_back(value(re), value(im));
  }
  const auto t = parse(text);
  ASSERT_TRUE(t) << failure(t);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // Comparing the bits catches last-place rounding differences and a lost sign on zero, which
    // `==` would let pass.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(t->matrices[k][0][0].real()), std::bit_cast<std::uint64_t>(expected[k].real())) << k;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(t->matrices[k][0][0].imag()), std::bit_cast<std::uint64_t>(expected[k].imag())) << k;
  }
}

}  // namespace
}  // namespace quarnelite::compact::touchstone
