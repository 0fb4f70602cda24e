// Base64 against RFC 4648's examples and Python's decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "format/base64.hpp"

namespace quarnelite::format {
namespace {

// Copies the characters into the byte vector that base64 is called with.
std::string encode(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return base64(bytes);
}

TEST(Base64, Rfc4648Examples) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foob"), "Zm9vYg==");
  EXPECT_EQ(encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  // 0xfb 0xff 0xbf splits into the sextets 62, 63, 62, 63, giving "+/+/". The lone 0x81 is padded
  // with "==".
  const std::vector<std::uint8_t> high{0xfb, 0xff, 0xbf, 0x81};
  EXPECT_EQ(base64(high), "+/+/gQ==");
}

TEST(Base64, PythonDecodesEveryByte) {
  const char* python = std::getenv("QUARNELITE_PYTHON");
  if (!python || !*python) GTEST_SKIP() << "QUARNELITE_PYTHON is not set";
  std::mt19937 rng(3);
  // Lengths 1, 2 and 3 cover each padding case. Length 256 holds every byte value once. The others
  // are random from the fixed seed 3, so runs repeat.
  for (std::size_t n : {1u, 2u, 3u, 256u, 1000u}) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(n == 256 ? i : rng() & 255);
    // With validate=True, Python rejects characters outside the alphabet instead of skipping them.
    // It prints the decoded bytes as hex.
    const std::string command = std::string(python) +
                                " -c \"import base64,sys; print(base64.b64decode(sys.argv[1], validate=True).hex())\" " +
                                base64(bytes);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // A nonzero status means Python failed, for example by rejecting the text.
    ASSERT_EQ(pclose(pipe), 0);
    std::string want;
    for (std::uint8_t b : bytes) {
      // Lowercase hex, as Python's hex() gives. Its print adds the trailing newline.
      static constexpr char hex[] = "0123456789abcdef";
      want += hex[b >> 4];
      want += hex[b & 15];
    }
    EXPECT_EQ(out, want + "\n") << n;
  }
}

}  // namespace
}  // namespace quarnelite::format
