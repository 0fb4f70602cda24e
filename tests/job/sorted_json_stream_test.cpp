/*
 * Tests SortedJsonStream, which reads one JSON line from a TextSource in pieces and writes it back
 * compactly with object keys sorted. Each line is checked against an oracle: nlohmann::json's
 * parse of the line with trailing white space trimmed, written by compact_sorted. Pieces hands out
 * the text in chunks of a fixed size, so any token can be split at any byte. streamed() runs a
 * single stream object over several chunk sizes and requires the same outcome each time, which
 * also covers reusing one stream. Fixed tables cover accepted and refused forms, two tests cover
 * size and depth, and a seeded random test edits generated documents.
 */
#include "job/sorted_json_stream.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "job/sorted_json.hpp"
#include "text/utf8.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::job {
namespace {

// A text handed out in pieces of `size` bytes, so that every token can be
// cut at every byte; it tells how much is left.
class Pieces final : public TextSource {
 public:
  // Holds a view only, so the text must outlive the source.
  Pieces(std::string_view text, std::size_t size) : text_(text), size_(size) {}
  // substr clamps at the end, so the last piece may be shorter. For example, 5 bytes in pieces of
  // 2 come out as 2, 2 and 1 bytes, then false.
  bool next(std::string_view& piece) override {
    if (at_ == text_.size()) return false;
    piece = text_.substr(at_, size_);
    at_ += piece.size();
    return true;
  }
  // Reports the bytes not yet handed out.
  std::size_t rest() override { return text_.size() - at_; }

 private:
  std::string_view text_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What the log's reader makes of a line: the JSON reader's value of it
// without its trailing white space, written by compact_sorted; none when it
// refuses the line.
std::optional<std::string> oracle(const std::string& line) {
  // A line is refused as a whole if it is not valid UTF-8, before any parsing is tried.
  if (!text::valid_utf8(line)) return std::nullopt;
  try {
    // Only trailing white space, as trim_end defines it, is removed. Leading white space is left
    // for the parser to accept.
    return compact_sorted(nlohmann::json::parse(text::trim_end(line)));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The stream's text, the same for every piece size; none when malformed.
std::optional<std::string> streamed(const std::string& line) {
  // One stream is reused for every size, so state left over from an earlier rewrite would show up
  // as a mismatch.
  SortedJsonStream stream;
  std::optional<std::string> first;
  // The last size, line.size() + 1, hands the whole line over in one piece.
  for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, line.size() + 1}) {
    Pieces pieces(line, size);
    // `out` starts non-empty so that a rewrite which appended instead of replacing would fail the
    // comparison.
    std::string out = "left over";
    const bool written = stream.rewrite(pieces, out) == SortedJsonStream::Outcome::Written;
    const std::optional<std::string> now = written ? std::optional<std::string>(out) : std::nullopt;
    // The 1-byte run is the reference that every later size must match.
    if (size == 1) first = now;
    EXPECT_EQ(now, first) << "pieces of " << size << " bytes: " << line;
  }
  return first;
}

TEST(SortedJsonStream, LinesInEveryFormComeBackAsTheReaderWritesThem) {
  const std::string lines[] = {
      // white space, key order, nesting
      R"({"type":"started","job":"j","kind":"structure"})",
      " \t{ \"b\" : [ 1 , 2 ] ,\r\"a\" : { \"z\" : null , \"y\" : true } , \"c\" : false }  ",
      R"({"b":1,"a":2,"b":3,"a":{"d":4,"c":5,"d":6}})",  // names given twice: the last counts
      R"({"":1,"aa":2,"a":3,"A":4,"é":5,"\u00e8":6})",
      R"([{},[],{"x":[{}]},[[[]]],""])",
      R"({"raster":{"nx":2,"ny":1,"x0":-1.0,"x1":1.0,"y0":0.0,"y1":0.5,"values":[2.1025,12.0847]},"axes":["x","y"]})",
      // strings and escapes
      R"("\"\\\/\b\f\n\r\t\u0000\u001f\u0020\u007f\u00e9\u20ac\ud83d\ude00")",
      "\"raw UTF-8: \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"",
      R"({"\u0041\u0062":"\u0041","Ab":1})",
      // numbers as a hand writes them
      "[0,-0,1,-1,10,0.0,-0.0,0e5,-0E-5,1.0,1.50,0.10,1e5,1E+05,1e-05,1.0e-7,12.0847,100000.0]",
      "[1e15,1e16,9.99e15,123456789012345.6,1234567890123456.7,0.00001,0.000001,1e-300,1e300,1e301]",
      "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,123456789012345678901234567890]",
      "[1e-400,-1e-400,5e-324,2.4703282292062327e-324,2.4703282292062328e-324,1.7976931348623157e308]",
      "[0.1234567890123456789,3.141592653589793238462643383279,0.30000000000000004,2.2250738585072011e-308]",
      "[1e000000000000000000000000000000005,1.000000000000000000000000000000000001,0.000000000000000000000000000001e30]",
      // a value alone, trailing white space of every kind
      "2", "\"x\"", "null", "true\r", "1 \xc2\xa0\xe3\x80\x80\xe2\x80\xa8\x0b\x0c",
  };
  for (const std::string& line : lines) {
    const auto expected = oracle(line);
    // The oracle must accept each line, so the table itself is checked as well.
    ASSERT_TRUE(expected) << line;
    EXPECT_EQ(streamed(line), expected) << line;
  }
}

TEST(SortedJsonStream, RefusesWhatTheReaderRefuses) {
  const std::string lines[] = {
      "", "  ", "{", "}", "[1,]", "[,1]", R"({"a":1,})", R"({"a" 1})", R"({1:2})", R"({"a":1 "b":2})", "[1 2]",
      "1 2", "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+", "1.e5", "0x10", "Infinity", "NaN", "tru", "nul",
      "falsey", "true1", R"("\x")", R"("\u12")", R"("\ud800")", R"("\ud800\u0041")", R"("\udc00")", "\"a\x01\"",
      "\"tab\there\"", "\"open", "[\"a\"", "\xc2\xa0 1", "\x0b" "1", "1 x", "1 \xc2\xa0x", "[1]]", "{}{}",
      "1e400", "-1e400", "1e309", "[0,1.8e308]", std::string(310, '9'), "\"\xc3\x28\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xc0\xaf\"", "[\xe9]", "\"caf\xe9\"",
  };
  for (const std::string& line : lines) {
    // The oracle must refuse each line first, then the stream must refuse it too.
    ASSERT_FALSE(oracle(line)) << line;
    EXPECT_FALSE(streamed(line)) << line;
  }
}

// A member of many MB ahead of small ones it must follow: put in order by
// one move, the names given twice dropped, nested objects sorted first.
TEST(SortedJsonStream, AnObjectOutOfOrderWithOneLargeMember) {
  std::string values = "[";
  // 300000 numbers in one array make this a member of several megabytes.
  for (int k = 0; k < 300000; ++k) values += (k ? "," : "") + std::to_string(k % 97) + ".5";
  values += "]";
  // "b" is given twice, and only the last value, {"w":0}, counts.
  const std::string line = R"({"z":1,"values":)" + values + R"(,"b":{"y":2,"x":[3]},"a":"s","b":{"w":0}})";
  EXPECT_EQ(streamed(line), oracle(line));
  // Keys are sorted as a, b, values, z. The earlier b and its nested object are gone.
  const std::string expected = R"({"a":"s","b":{"w":0},"values":)" + values + R"(,"z":1})";
  EXPECT_EQ(oracle(line), expected);
}

TEST(SortedJsonStream, AnyDepth) {
  // 100000 levels of arrays around one object require the stream to handle depth without a fixed
  // limit.
  const std::string deep = std::string(100000, '[') + "{\"b\":1,\"a\":2}" + std::string(100000, ']');
  const auto out = streamed(deep);
  ASSERT_TRUE(out);
  // The 30 bytes are the last 10 opening brackets, the sorted object (13 bytes) and 7 closing
  // brackets.
  EXPECT_EQ(out->substr(99990, 30), std::string(10, '[') + "{\"a\":2,\"b\":1}" + std::string(7, ']'));
}

// Random documents, and random faults in them, against the reader.
TEST(SortedJsonStream, AgreesWithTheReaderOnRandomTexts) {
  // The fixed seed makes every run produce the same texts.
  std::mt19937_64 random(55);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> atoms = {
      "0", "-0", "7", "-12", "1.5", "-0.25", "1e5", "2E-7", "3.0e+2", "0.1", "123456789012345678",
      "98765432109876543210", "1.7976931348623157e308", "4.9e-324", "6.02214076e23", "1.00000000000000011",
      "true", "false", "null", "\"\"", "\"a\"", "\"\\u00e9\\n\"", "\"\xc3\xa9\\\"\"", "\"\\ud834\\udd1e\"", "\"/\\/\"",
  };
  const std::vector<std::string> names = {"\"a\"", "\"b\"", "\"type\"", "\"B\"", "\"\\u0061\"", "\"\xc3\xa9\"", "\"\""};
  const std::vector<std::string> spaces = {"", "", "", " ", "\t", "\r", "  \n"};
  // Above depth 4 only atoms are produced. Otherwise half the picks are atoms, and the rest are
  // arrays or objects of 0 to 4 members.
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    const std::size_t kind = depth > 4 ? 0 : pick(4);
    const auto space = [&] { return spaces[pick(spaces.size())]; };
    if (kind <= 1) return atoms[pick(atoms.size())];
    std::string out = kind == 2 ? "[" : "{";
    const std::size_t n = pick(5);
    for (std::size_t k = 0; k < n; ++k) {
      if (k) out += space() + "," + space();
      // The name list has repeats and an escaped form, so duplicate names are generated often.
      if (kind == 3) out += names[pick(names.size())] + space() + ":" + space();
      out += value(depth + 1);
    }
    return out + space() + (kind == 2 ? "]" : "}");
  };
  const std::string noise = "{}[]\",:0123456789-+.eEtrufalsn\\u \t\x0b\xc2\xa0\xe9\x01";
  int taken = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::string line = spaces[pick(spaces.size())] + value(0) + spaces[pick(spaces.size())];
    // Trials where trial % 3 == 0 have no edits (6667 of the 20000). The others get 1 to 3
    // deletions, insertions or replacements at random places.
    const int faults = trial % 3 == 0 ? 0 : static_cast<int>(pick(3)) + 1;
    for (int f = 0; f < faults && !line.empty(); ++f) {
      const std::size_t at = pick(line.size());
      switch (pick(3)) {
        case 0: line.erase(at, 1); break;
        case 1: line.insert(at, 1, noise[pick(noise.size())]); break;
        default: line[at] = noise[pick(noise.size())]; break;
      }
    }
    const auto expected = oracle(line);
    SortedJsonStream stream;
    // Each trial uses one piece size between 1 and 9 bytes.
    Pieces pieces(line, 1 + pick(9));
    std::string out;
    const bool written = stream.rewrite(pieces, out) == SortedJsonStream::Outcome::Written;
    ASSERT_EQ(written, expected.has_value()) << line;
    if (written) {
      EXPECT_EQ(out, *expected) << line;
      ++taken;
    }
  }
  // More than the 6667 unedited lines must be written, so some edited lines must be accepted and
  // have their output compared.
  EXPECT_GT(taken, 8000);
}

}  // namespace
}  // namespace quarnelite::job
