/*
 * Fuzzes the Touchstone text reader by applying one to three random byte edits to each fixture
 * file 300 times and parsing the result with the fixture's name. A successful parse must yield a
 * record whose frequencies, matrices, rows and reference count agree in size. A refusal must be an
 * error::Parse whose description starts with the file name and whose reason is not empty. Over the
 * run both outcomes must occur at least once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "compact/touchstone.hpp"
#include "touchstone_test_support.hpp"

namespace quarnelite::compact::touchstone {
namespace {

// Random byte edits of every fixture: the reader either reads a record of
// consistent shape or refuses with a parse error that names the data; it
// never crashes or hangs.
TEST(TouchstoneFuzz, MutatedFixturesAreReadOrRefusedCleanly) {
  const char* names[] = {"lower3.s3p", "upper3.txt", "references.s3p", "comment_block.s2p", "leading_blanks.s1p",
                         "order12_21.s2p", "noise.s2p", "noise_v1.s2p"};
  // The inserted pieces include line ends, comment and keyword marks, number characters, an
  // overflowing exponent, a full keyword line, multi-byte Unicode spaces and the largest 64-bit
  // unsigned number.
  const std::string pieces[] = {" ", "\n", "\r", "!", "#", "[", "]", "-", "+", ".", "e", "0", "9", "1e400",
                                "[End]\n", "[Number of Ports] 3\n", "\xC2\xA0", "\xE3\x80\x80", "18446744073709551615"};
  // A fixed seed makes every run apply the same edits, so a failure can be reproduced.
  std::mt19937 rng(2026);
  int read = 0, refused = 0;
  for (const char* name : names) {
    std::ifstream in(testing::fixture(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string original = s.str();
    for (int round = 0; round < 300; ++round) {
      std::string text = original;
      const int edits = 1 + int(rng() % 3);
      // The edit loop stops early if erasures have emptied the text, since `rng() % text.size()`
      // needs a non-empty text.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 3) {
          // This erases 1 to 4 bytes; `erase` clamps the count at the text's end.
          case 0: text.erase(at, 1 + rng() % 4); break;
          case 1: text.insert(at, pieces[rng() % std::size(pieces)]); break;
          // Only the first byte of the piece is written, so a multi-byte piece leaves a lone lead
          // byte in the text.
          default: text[at] = pieces[rng() % std::size(pieces)][0]; break;
        }
      }
      const auto t = Touchstone::parse_named(text, std::nullopt, name);
      if (t) {
        ++read;
        ASSERT_EQ(t->frequencies.size(), t->matrices.size());
        for (const Matrix& m : t->matrices) {
          ASSERT_EQ(m.size(), t->references.size());
          for (const auto& row : m) ASSERT_EQ(row.size(), m.size());
        }
      } else {
        ++refused;
        const auto* p = t.error().get_if<error::Parse>();
        ASSERT_NE(p, nullptr) << t.error().message();
        // `rfind(name, 0) == 0` holds only when `what` starts with the fixture name.
        EXPECT_EQ(p->what.rfind(name, 0), 0u) << p->what;
        EXPECT_FALSE(p->reason.empty());
      }
    }
  }
  // Both counts must be positive, so the edits neither all leave the file readable nor all break
  // it.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace quarnelite::compact::touchstone
