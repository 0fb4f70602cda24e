/*
 * Tests the Touchstone reader on fixture files and on text built inline, comparing every failure
 * by its exact message. Each corpus test reads one fixture, checks the parsed fields, then uses
 * broken() to make one text substitution and compare the resulting message, which names the file
 * and a line number or "at its end". The V2 tests parse built strings under the name "t" through
 * the support header's parse(), then check which forms of [Version] and the keywords are accepted,
 * the message for each misplaced or bad keyword, and how huge declared counts are handled. The
 * last test calls unpack, keyword and keyword_name directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "compact/touchstone.hpp"
#include "touchstone_test_support.hpp"

namespace quarnelite::compact::touchstone {
namespace {

using testing::failure;
using testing::fixture;
using testing::parse;
using C = std::complex<double>;

// Reads in binary mode so the text keeps its bytes, line endings included, exactly as stored. A
// file that can't be opened gives empty text, which broken()'s lookup then reports.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture's text with one substitution, parsed under the fixture's name.
std::string broken(const std::string& name, const std::string& from, const std::string& to,
                   std::optional<std::uint64_t> ports = std::nullopt) {
  std::string text = slurp(fixture(name));
  // Only the first occurrence is replaced, so each `from` must be unique enough to hit the
  // intended spot (for example "  75" in references.s3p).
  const auto at = text.find(from);
  // A missing `from` is reported but does not stop the test: the unchanged text is still parsed,
  // and the message comparison then also fails, usually on "ok".
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  // Parsing under the fixture's own name makes the messages start with it; `ports` is the port
  // count the caller expects, which the file must match.
  return failure(Touchstone::parse_named(text, ports, name));
}

// The angle is scaled to radians before cos and sin. The tests compare with EXPECT_EQ, so the
// reader's MA and DB conversion must produce these exact bits.
C polar_deg(double magnitude, double degrees) {
  const double t = degrees * 0.017453292519943295;
  return {magnitude * std::cos(t), magnitude * std::sin(t)};
}

// In Lower format the file holds only the lower triangle, and the reader mirrors it. Entries
// [2][1] and [1][2] read back equal, and the first matrix is symmetric.
TEST(TouchstoneCorpus, LowerTriangle) {
  const auto t = Touchstone::read(fixture("lower3.s3p"));
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->version, Version::Two);
  EXPECT_EQ(t->matrix_format, MatrixFormat::Lower);
  EXPECT_EQ(t->frequencies, (std::vector<double>{1e8, 2e8}));
  const Matrix first = {{C(0.11, 0.01), C(0.21, 0.02), C(0.31, 0.04)},
                        {C(0.21, 0.02), C(0.22, 0.03), C(0.32, 0.05)},
                        {C(0.31, 0.04), C(0.32, 0.05), C(0.33, 0.06)}};
  EXPECT_EQ(t->matrices[0], first);
  EXPECT_EQ(t->matrices[1][2][1], C(-0.125, 0.125));
  EXPECT_EQ(t->matrices[1][1][2], C(-0.125, 0.125));
  EXPECT_EQ(broken("lower3.s3p", "0.33 0.06", "0.33"),
            "lower3.s3p, line 11: each frequency's data starts on a new line, with the frequency");
  EXPECT_EQ(broken("lower3.s3p", "Lower", "Diagonal"),
            "lower3.s3p, line 6: [Matrix Format] is Full, Lower or Upper, not \"diagonal\"");
  // The declared count is checked in both directions: too few blocks are reported where the data
  // ends, and extra data is reported where it starts.
  EXPECT_EQ(broken("lower3.s3p", "[Number of Frequencies] 2", "[Number of Frequencies] 3"),
            "lower3.s3p, line 12: [Number of Frequencies] is 3, but the data stops after 2");
  EXPECT_EQ(broken("lower3.s3p", "[Number of Frequencies] 2", "[Number of Frequencies] 1"),
            "lower3.s3p, line 11: more data than [Number of Frequencies] 1");
  // The substitution leaves the text as it is; only the caller's expected port count of 2 changes,
  // and it conflicts with the file's 3.
  EXPECT_EQ(broken("lower3.s3p", "[Number of Ports] 3", "[Number of Ports] 3", 2),
            "lower3.s3p, line 4: [Number of Ports] is 3, but 2 ports were expected");
}

// The .txt name gives no port count, yet three ports are read, and the Upper triangle is mirrored
// into the lower half.
TEST(TouchstoneCorpus, UpperTriangleWithoutTheUsualExtension) {
  const auto t = Touchstone::read(fixture("upper3.txt"));
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->matrix_format, MatrixFormat::Upper);
  EXPECT_EQ(t->format, NumberFormat::MA);
  EXPECT_EQ(t->frequencies, std::vector<double>{1.5e9});
  const Matrix& m = t->matrices[0];
  EXPECT_EQ(m[0][0], polar_deg(1, 0));
  EXPECT_EQ(m[0][1], polar_deg(0.5, 90));
  EXPECT_EQ(m[1][0], polar_deg(0.5, 90));
  EXPECT_EQ(m[2][0], polar_deg(0.25, 180));
  EXPECT_EQ(m[1][2], polar_deg(0.5, -90));
  EXPECT_EQ(m[2][2], C(4, 0));
  // A fifth number on the last data line is taken as an extra frequency block.
  EXPECT_EQ(broken("upper3.txt", "          4 0", "          4 0 5"),
            "upper3.txt, line 9: more data than [Number of Frequencies] 1");
  // Emptying the only data line leaves no block, so the message is placed "at its end" with a
  // count of 0.
  EXPECT_EQ(broken("upper3.txt", "          4 0", ""),
            "upper3.txt, at its end: [Number of Frequencies] is 1, but the data stops after 0");
  // [Two-Port Data Order] is refused in a 3-port file even though it is otherwise a known keyword.
  EXPECT_EQ(broken("upper3.txt", "[Matrix Format] Upper", "[Two-Port Data Order] 12_21"),
            "upper3.txt, line 5: [Two-Port Data Order] is only for 2 ports");
}

// The [Reference] values run over several lines, with "!" comments between them, and all three are
// collected in port order.
TEST(TouchstoneCorpus, ReferencesOverSeveralLinesWithComments) {
  const auto t = Touchstone::read(fixture("references.s3p"));
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->references, (std::vector<double>{50, 75, 100}));
  EXPECT_EQ(t->matrices[0][1][2], C(6, 0));
  // A fourth value on the last reference line makes 4 values for 3 ports. A keyword in that place
  // cuts the list at 2.
  EXPECT_EQ(broken("references.s3p", "  100 ! the last", "  100 125"),
            "references.s3p, line 5: [Reference] needs one resistance per port: 3, not 4");
  EXPECT_EQ(broken("references.s3p", "  100 ! the last", "[Matrix Format] Full"),
            "references.s3p, line 5: [Reference] needs one resistance per port: 3, not 2");
  EXPECT_EQ(broken("references.s3p", "  75", "  -75"),
            "references.s3p, line 5: reference resistances are positive, not -75");
  EXPECT_EQ(broken("references.s3p", "  75", "  7x5"), "references.s3p, line 7: \"7x5\" is not a number");
  EXPECT_EQ(broken("references.s3p", "[Number of Frequencies] 1", "[Reference] 1 2 3"),
            "references.s3p, line 9: [Reference] appears twice");
}

// With order 21_12 the second value pair in the file is N21, so it lands in m[1][0] and the third
// pair in m[0][1].
TEST(TouchstoneCorpus, PortCountAfterACommentBlock) {
  const auto t = Touchstone::read(fixture("comment_block.s2p"));
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->format, NumberFormat::DB);
  EXPECT_EQ(t->two_port_order, TwoPortOrder::Order21_12);
  const Matrix& m = t->matrices[0];
  // 21_12: N11 N21 N12 N22.
  EXPECT_EQ(m[0][0], C(std::pow(10.0, -1.0), 0));
  EXPECT_EQ(m[1][0], polar_deg(1, 90));
  EXPECT_EQ(m[0][1], polar_deg(1, -90));
  EXPECT_EQ(m[1][1], polar_deg(std::pow(10.0, -1.0), 180));
  // Deleting the order line breaks a rule for 2-port Version 2.0 files, and the error is reported
  // at the next keyword.
  EXPECT_EQ(broken("comment_block.s2p", "[Two-Port Data Order] 21_12\n", ""),
            "comment_block.s2p, line 6: a 2-port Version 2.0 file needs [Two-Port Data Order]");
  // Keywords are checked for order as well as presence: the line after the option line must be
  // [Number of Ports].
  EXPECT_EQ(broken("comment_block.s2p", "[Number of Ports] 2", "[Number of Frequencies] 2"),
            "comment_block.s2p, line 12: the option line is followed by [Number of Ports]");
  EXPECT_EQ(broken("comment_block.s2p", "# GHz S DB R 50", "! no option line"),
            "comment_block.s2p, line 7: [Version] is followed by the option line (#)");
  // Only comments may come after [End]; a data line there is refused.
  EXPECT_EQ(broken("comment_block.s2p", "[End]\n! trailing comment", "[End]\n1 2"),
            "comment_block.s2p, line 19: nothing but comments may follow [End]");
  // A port count of zero is refused as not positive.
  EXPECT_EQ(broken("comment_block.s2p", "[Number of Ports] 2", "[Number of Ports] 0"),
            "comment_block.s2p, line 12: [Number of Ports] takes a positive integer, not \"0\"");
}

// Leading blanks before "#" and "!" are allowed. The kHz values 1 and 2 are stored in Hz as 1e3
// and 2e3.
TEST(TouchstoneCorpus, LeadingBlanksBeforeHashAndBang) {
  const auto t = Touchstone::read(fixture("leading_blanks.s1p"));
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->parameter, Parameter::Y);
  EXPECT_EQ(t->unit, Unit::KHz);
  EXPECT_EQ(t->references, std::vector<double>{25});
  EXPECT_EQ(t->frequencies, (std::vector<double>{1e3, 2e3}));
  EXPECT_EQ(t->matrices[1][0][0], C(-0.5, 0.75));
  // The message gives frequencies in the file's unit, "0.5 follows 1", not in the stored Hz
  // values.
  EXPECT_EQ(broken("leading_blanks.s1p", "    2 -0.5", "    0.5 -0.5"),
            "leading_blanks.s1p, line 4: frequencies must increase, but 0.5 follows 1");
}

// Both fixtures are expected to list 1 2 3 4. With 12_21 they fill row by row, and with 21_12
// column by column.
TEST(TouchstoneCorpus, TwoPortDataOrders) {
  const auto a = Touchstone::read(fixture("order12_21.s2p"));
  const auto b = Touchstone::read(fixture("order21_12.s2p"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->matrices[0], (Matrix{{C(1), C(2)}, {C(3), C(4)}}));
  EXPECT_EQ(b->matrices[0], (Matrix{{C(1), C(3)}, {C(2), C(4)}}));
  EXPECT_EQ(b->two_port_order, TwoPortOrder::Order21_12);
  EXPECT_EQ(broken("order12_21.s2p", "12_21", "12-21"),
            "order12_21.s2p, line 4: [Two-Port Data Order] is 12_21 or 21_12, not \"12-21\"");
  // "[two-port  ORDER]" is matched as a second [Two-Port Data Order]: case and runs of blanks
  // don't matter, and the message uses the canonical name.
  EXPECT_EQ(broken("order12_21.s2p", "[Number of Frequencies] 1", "[two-port  ORDER] 21_12\n[Number of Frequencies] 1"),
            "order12_21.s2p, line 5: [Two-Port Data Order] appears twice");
  // A repeated [Number of Ports] is reported using the keyword as it was written.
  EXPECT_EQ(broken("order12_21.s2p", "[Number of Frequencies] 1", "[number  of ports] 2"),
            "order12_21.s2p, line 5: [number  of ports] appears twice");
}

// Network data and noise data are counted separately: the two noise lines add no matrices. The
// Version 1 fixture stores MA data, so 0.8 at 20 degrees is expected.
TEST(TouchstoneCorpus, NoiseDataAfterTheNetworkData) {
  const auto t = Touchstone::read(fixture("noise.s2p"));
  ASSERT_TRUE(t) << failure(t);
  EXPECT_EQ(t->noise_frequencies, 2u);
  EXPECT_EQ(t->matrices.size(), 2u);
  EXPECT_EQ(t->matrices[1][0][1], C(0.8, 0));
  const auto v1 = Touchstone::read(fixture("noise_v1.s2p"));
  ASSERT_TRUE(v1) << failure(v1);
  EXPECT_EQ(v1->noise_frequencies, 2u);
  EXPECT_EQ(v1->matrices[1][0][1], polar_deg(0.8, 20));
  // Each noise line must hold exactly 5 values, in Version 2.0 and in Version 1 alike (see the
  // 6-value case below).
  EXPECT_EQ(broken("noise.s2p", "2 1.6 0.4 50 0.31", "2 1.6 0.4 50"),
            "noise.s2p, line 15: a line of noise parameters has 5 values, not 4");
  EXPECT_EQ(broken("noise.s2p", "2 1.6 0.4 50 0.31\n", ""),
            "noise.s2p, at its end: [Number of Noise Frequencies] is 2, but the noise data stops after 1");
  EXPECT_EQ(broken("noise.s2p", "[Noise Data]", "[Noise]"),
            "noise.s2p, line 13: [Number of Noise Frequencies] is given, so [Noise Data] follows the network data, "
            "not [Noise]");
  EXPECT_EQ(broken("noise.s2p", "[End]", "3 1 1 1 1"),
            "noise.s2p, line 16: more noise data than [Number of Noise Frequencies]");
  // A [Begin Information] block must be closed; "[End Info]" doesn't count, so the parser reaches
  // the end of the text while still inside the block.
  EXPECT_EQ(broken("noise.s2p", "[End Information]", "[End Info]"),
            "noise.s2p, at its end: [Begin Information] has no [End Information]");
  EXPECT_EQ(broken("noise_v1.s2p", "2 1.6 0.4 50 0.31", "2 1.6 0.4 50 0.31 1"),
            "noise_v1.s2p, line 5: a line of noise parameters has 5 values, not 6");
}

// The version keyword matches without regard to case or to blanks inside the brackets, and the
// value may follow "]" directly.
TEST(TouchstoneV2, VersionLineAndKeywords) {
  const std::string tail = "# Hz S RI\n[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n1 1 0\n";
  EXPECT_TRUE(parse("[version] 2.0\n" + tail));
  EXPECT_TRUE(parse("[ VERSION ]2.0\n" + tail));
  const std::pair<std::string, std::string> starts[] = {
      {"[Version] 2\n" + tail, "t, line 1: the only version is 2.0, not \"2\""},
      {"[Versions] 2.0\n" + tail,
       "t, line 1: a Version 2.0 file starts with [Version] 2.0 (a Version 1 file with its option line)"},
      {"[Version] 2.0\n\n\n[Number of Ports] 1\n", "t, line 2: [Version] is followed by the option line (#)"},
      {"[Version] 2.0\n# Hz\n", "t, at its end: [Number of Ports] is missing"},
  };
  // The streamed text names the failing input when a case fails.
  for (const auto& [text, message] : starts) EXPECT_EQ(failure(parse(text)), message) << text;
  const std::string head = "[Version] 2.0\n# Hz S RI\n[Number of Ports] 1\n";
  const std::pair<std::string, std::string> cases[] = {
      {"[Number of Frequencies] 1\n", "t, at its end: [Network Data] is missing"},
      {"1 1 0\n", "t, line 4: data before [Network Data]"},
      {"[Mixed-Mode Order] D1,2\n", "t, line 4: mixed-mode data ([Mixed-Mode Order]) isn't supported"},
      {"[Frequencies] 2\n", "t, line 4: unknown keyword [Frequencies]"},
      {"[Number of Frequencies] 0\n", "t, line 4: [Number of Frequencies] takes an integer greater than 0, not \"0\""},
      {"[Number of Frequencies] 18446744073709551616\n",
       "t, line 4: [Number of Frequencies] takes an integer greater than 0, not \"18446744073709551616\""},
      {"[Number of Noise Frequencies] 1\n", "t, line 4: noise parameters are only for 2 ports"},
      {"[Network Data]\n", "t, line 1: [Number of Frequencies] is required in Version 2.0"},
      {"[Number of Frequencies] 1\n[Network Data] 1 1 0\n",
       "t, line 5: network data starts on the line after [Network Data]"},
      {"[Number of Frequencies] 2\n[Network Data]\n1 1 0 2 1 0\n",
       "t, line 6: each frequency's data starts on a new line, with the frequency"},
      {"[Number of Frequencies] 2\n[Network Data]\n1 1\n[End]\n",
       "t, line 7: [Number of Frequencies] is 2, but the data stops after 0 and part of the next"},
      {"[Number of Frequencies] 3\n[Network Data]\n1 1 0\n2\n1 0\n[End]\n",
       "t, line 9: [Number of Frequencies] is 3, but the data stops after 2"},
      {"[Number of Frequencies] 1\n[Network Data]\n1 1 0\n[Matrix Format] Full\n",
       "t, line 7: [Matrix Format] can't follow the data"},
      {"[Number of Frequencies] 1\n[Network Data]\n-1 1 0\n", "t, line 6: a frequency can't be negative, got -1"},
      {"[Number of Frequencies] 2\n[Network Data]\n2 1 0\n1 1 0\n", "t, line 7: frequencies must increase, but 1 follows 2"},
      {"[Number of Frequencies] 1\n[Network Data]\n# Hz S RI\n", "t, line 6: \"#\" is not a number"},
      {"# MHz\n[Number of Frequencies] 1\n[Network Data]\n1 1 0\n", "ok"},
      {"[Begin Information]\n[Nonsense\n1 2 x\n[end  information]\n[Number of Frequencies] 1\n[Network Data]\n1 1 0\n"
       "[End]\n! fine\n",
       "ok"},
  };
  // Each section is parsed after `head` alone, so each case tests one error by itself.
  for (const auto& [section, message] : cases) EXPECT_EQ(failure(parse(head + section)), message) << section;
  // An option line in the keyword section changes nothing.
  const auto t = parse(head + "# MHz\n[Number of Frequencies] 1\n[Network Data]\n1 1 0\n");
  // The value is 1, not 1e6, so "# MHz" did not change the unit.
  EXPECT_EQ(t->frequencies, std::vector<double>{1});
  // Huge declared counts size nothing before the data confirms them.
  const std::pair<std::string, std::string> huge[] = {
      {"3037000500\n[Number of Frequencies] 18446744073709551615\n",
       "t: [Number of Ports] 3037000500 is more than any file can hold"},
      {"3037000499\n[Number of Frequencies] 18446744073709551615\n",
       "t, at its end: [Number of Frequencies] is 18446744073709551615, but the data stops after 0"},
      {"4294967296\n[Matrix Format] Upper\n[Number of Frequencies] 1\n",
       "t: [Number of Ports] 4294967296 is more than any file can hold"},
  };
  // 3037000499 ports passes the size check, so that case fails on the missing data. 3037000500
  // ports, or 4294967296 ports in Upper format, is refused before any data is read.
  for (const auto& [ports, message] : huge)
    EXPECT_EQ(failure(parse("[Version] 2.0\n# Hz S RI\n[Number of Ports] " + ports + "[Network Data]\n1 1 0\n")),
              message)
        << ports;
}

// The bool passed to unpack decides whether Full values fill row by row (true) or column by column
// (false). For 2 ports, Lower with true and Upper with false both take 1 2 3 as [[1,2],[2,3]].
TEST(TouchstoneV2, UnpackLayouts) {
  const std::vector<C> v = {C(1), C(2), C(3), C(4)};
  EXPECT_EQ(unpack(v, 2, MatrixFormat::Full, true), (Matrix{{C(1), C(2)}, {C(3), C(4)}}));
  EXPECT_EQ(unpack(v, 2, MatrixFormat::Full, false), (Matrix{{C(1), C(3)}, {C(2), C(4)}}));
  EXPECT_EQ(unpack(std::span(v).first(3), 2, MatrixFormat::Lower, true), (Matrix{{C(1), C(2)}, {C(2), C(3)}}));
  EXPECT_EQ(unpack(std::span(v).first(3), 2, MatrixFormat::Upper, false), (Matrix{{C(1), C(2)}, {C(2), C(3)}}));
  // keyword() lowercases the name, trims it and collapses inner blanks to single spaces, then
  // returns the rest after "]" as it stands. With no "]" the name is empty, while keyword_name()
  // still strips the "[".
  EXPECT_EQ(keyword("[ Number  OF\tPorts ] 2").first, "number of ports");
  EXPECT_EQ(keyword("[ Number  OF\tPorts ] 2").second, " 2");
  EXPECT_EQ(keyword("[no close").first, "");
  EXPECT_EQ(keyword_name("[no close"), "no close");
  EXPECT_EQ(keyword_name("plain"), "plain");
}

}  // namespace
}  // namespace quarnelite::compact::touchstone
