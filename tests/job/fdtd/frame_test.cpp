// Frame images worked by hand: block sizes, partial blocks, scaling and
// rounding, and the bytes read back from Base64.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "job/fdtd/frame.hpp"

namespace quarnelite::job::fdtd {
namespace {

// The signed bytes of padded Base64 text.
std::vector<std::int8_t> decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::int8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::int8_t>((bits >> count) & 255));
    }
  }
  return out;
}

TEST(FdtdFrame, BlockSizeFromTheInnerCells) {
  struct Case {
    std::size_t m, o;  // inner cells
    std::uint64_t nx, ny;
    std::size_t block;
  };
  for (const Case& c : std::vector<Case>{{240, 100, 240, 100, 1}, {241, 100, 121, 50, 2}, {100, 481, 34, 161, 3}}) {
    // Two margin cells at each end holding values that would show if read.
    const std::size_t nx = c.m + 4, ny = c.o + 4;
    std::vector<double> plane(nx * ny, 1e9);
    for (std::size_t j = 2; j < ny - 2; ++j)
      for (std::size_t i = 2; i < nx - 2; ++i) plane[j * nx + i] = 1.0;
    const auto image = frame_image(plane, nx, ny, 2, 2);
    EXPECT_EQ(image.nx, c.nx);
    EXPECT_EQ(image.ny, c.ny);
    EXPECT_EQ(image.block, c.block);
    EXPECT_EQ(image.peak, 1.0);
    EXPECT_EQ(image.data.size(), 4 * ((c.nx * c.ny + 2) / 3));
    const auto bytes = decode(image.data);
    ASSERT_EQ(bytes.size(), c.nx * c.ny);
    for (auto b : bytes) ASSERT_EQ(b, 127);
  }
}

TEST(FdtdFrame, PartialBlocksAreMeansOfTheCellsTheyHold) {
  // 241 x 1 inner cells, block 2: the last pixel holds one cell.
  std::vector<double> plane(241);
  for (std::size_t i = 0; i < 241; ++i) plane[i] = static_cast<double>(i);
  const auto image = frame_image(plane, 241, 1, 0, 0);
  ASSERT_EQ(image.nx, 121u);
  ASSERT_EQ(image.ny, 1u);
  EXPECT_EQ(image.peak, 240.0);  // the last pixel, alone in its block
  const auto bytes = decode(image.data);
  EXPECT_EQ(bytes[0], 0);                                   // 0.5 * 127/240 = 0.26
  EXPECT_EQ(bytes[1], static_cast<std::int8_t>(std::round(2.5 * 127 / 240)));
  EXPECT_EQ(bytes[120], 127);
}

TEST(FdtdFrame, ScalingRoundingAndSigns) {
  // Peak 2: 2 -> 127, -2 -> -127, 1 -> 63.5 -> 64, -1 -> -64, NaN -> 0, 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> plane{2, -2, 1, -1, nan, 0};
  const auto image = frame_image(plane, 6, 1, 0, 0);
  EXPECT_EQ(image.peak, 2.0);
  EXPECT_EQ(decode(image.data), (std::vector<std::int8_t>{127, -127, 64, -64, 0, 0}));
  EXPECT_EQ(image.data, "f4FAwAAA");  // 0x7f 0x81 0x40 0xc0 0x00 0x00
}

TEST(FdtdFrame, ZeroAndEmptyImages) {
  const auto zero = frame_image(std::vector<double>(12, 0.0), 4, 3, 0, 0);
  EXPECT_EQ(zero.peak, 0.0);
  EXPECT_EQ(zero.data, "AAAAAAAAAAAAAAAA");
  // Margins that leave no inner column.
  const auto empty = frame_image(std::vector<double>(12, 1.0), 4, 3, 2, 0);
  EXPECT_EQ(empty.nx, 0u);
  EXPECT_EQ(empty.ny, 0u);
  EXPECT_EQ(empty.peak, 0.0);
  EXPECT_EQ(empty.data, "");
}

}  // namespace
}  // namespace quarnelite::job::fdtd
