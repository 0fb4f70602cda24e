#include "fdtd/points.hpp"

#include <gtest/gtest.h>

#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using namespace testing;
using Complex = std::complex<double>;
using sources::Point;

units::Frequency frequency(double f) { return *units::Frequency::natural(f); }

// 4 x 3 x 2 cells: rows are y + 3 z, cells x + 4 row.
Simulation driven() {
  Simulation s = make(Grid3d{4, 3, 2, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(2), {wall(), wall(), wall()});
  const Waveform g = Waveform::Gaussian{frequency(1.0), 2.0, 3.0};
  const Waveform cw = Waveform::Continuous{frequency(0.7), Complex{0.5, -1.5}, 0.0};
  s.sources.push_back({g, {1, 2, 1}, Field::E, 2});   // cell 21, row 5
  s.sources.push_back({cw, {3, 1, 0}, Field::H, 0});  // cell 7, row 1
  s.currents.push_back({cw, {{1, 6, Complex{2, 1}}, {0, 2, Complex{-1, 3}}}, Field::E});  // rows 1, 0
  s.currents.push_back({g, {{2, 4, Complex{0.25, -2}}}, Field::H});                        // row 1
  return s;
}

TEST(Points, SortedStablyByRow) {
  Simulation s = driven();
  EXPECT_TRUE(s.points.points.empty());
  EXPECT_EQ(s.points.sources_seen, 0u);
  EXPECT_EQ(s.points.currents_seen, 0u);
  s.points.amounts(s, 0, 0);
  const std::vector<Point> expected{
      {0, Complex{-1, 3}, 0, 2, 0, Field::E},     //
      {1, std::nullopt, 0, 7, 1, Field::H},       // `sources` before the sets
      {0, Complex{2, 1}, 1, 6, 1, Field::E},      //
      {1, Complex{0.25, -2}, 2, 4, 1, Field::H},  //
      {0, std::nullopt, 2, 21, 5, Field::E},
  };
  EXPECT_EQ(s.points.points, expected);
  EXPECT_TRUE(s.points.injections.empty());
  EXPECT_EQ(s.points.sources_seen, 2u);
  EXPECT_EQ(s.points.currents_seen, 2u);

  // Same lengths: the cached points stay, even over an entry changed in place.
  s.currents[1].entries[0].cell = 0;
  s.points.amounts(s, 0, 1);
  EXPECT_EQ(s.points.points, expected);
  // A new set: rebuilt.
  s.currents.push_back({s.currents[0].waveform, {{0, 0, Complex{1, 0}}}, Field::H});
  s.points.amounts(s, 0, 1);
  ASSERT_EQ(s.points.points.size(), 6u);
  // Row 0 now holds the sets 0, 1 (edited) and 2 (new), in list order.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.points.points[i].row, 0u);
    EXPECT_EQ(s.points.points[i].index, i);
  }
  EXPECT_EQ(s.points.currents_seen, 3u);
  EXPECT_EQ(s.points.injections.size(), 6u);
}

// From zero fields a half step leaves exactly minus the injected values, so
// the ordinary step itself is the oracle, bit for bit.
TEST(Points, AmountsAreTheOrdinaryStepsValues) {
  Simulation s = driven();
  const std::uint64_t n = 7;
  const std::size_t count = 3;
  s.points.amounts(s, n, count);
  const auto& points = s.points.points;
  const auto& injections = s.points.injections;
  ASSERT_EQ(injections.size(), count * points.size());
  for (std::size_t a = 0; a < count; ++a) {
    Simulation z = s;
    for (auto* f : {&z.e, &z.h})
      for (auto& c : *f) std::fill(c.begin(), c.end(), 0.0);
    const double t_h = static_cast<double>(n + a) * z.dt;
    z.step_h(t_h);
    z.step_e(z.dt * 0.5 + t_h);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto& in = injections[a * points.size() + i];
      const Point& p = points[i];
      EXPECT_EQ(in.cell, p.cell);
      EXPECT_EQ(in.row, p.row);
      EXPECT_EQ(in.component, p.component);
      EXPECT_EQ(in.field, p.field);
      const double left = p.field == Field::H ? z.h[p.component][p.cell] : z.e[p.component][p.cell];
      const double expected =
          p.field == Field::H ? -in.amount : -(z.e_coefficient[p.component][p.cell] * in.amount);
      EXPECT_EQ(left, expected) << "step " << a << " point " << i;
      EXPECT_NE(in.amount, 0.0) << "step " << a << " point " << i;
    }
  }
  // By hand: an E set's amount is Re(w a) with w its waveform's analytic value.
  const double t_e = s.dt * 0.5 + 7 * s.dt;
  const Complex w = s.currents[0].waveform.complex_at(t_e);
  EXPECT_DOUBLE_EQ(injections[0].amount, -w.real() - 3 * w.imag());
}

}  // namespace
}  // namespace quarnelite::fdtd
