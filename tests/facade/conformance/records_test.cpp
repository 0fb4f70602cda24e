/*
 * Tests the record builders in records.hpp, together with the compact sorted text they are printed
 * with. Number forms are checked first, then complex pairs, then make_case. Next come nested and
 * complexes, which reshape flat lists and panic when a list is too short. Finally the model,
 * material, mode, S-parameter and spectrum records are checked against exact texts.
 */
#include "facade/conformance/records.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "job/sorted_json.hpp"
#include "panic.hpp"

namespace quarnelite::facade::conformance {
namespace {

using Json = nlohmann::json;
// The NaN and infinity constants check that every non-finite double is written as null.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::string text(const Json& value) { return job::compact_sorted(value); }

// Whole doubles keep ".0", and plain notation is used up to 1e15, with an exponent from 1e16 on.
// Small values stay plain down to 0.00001 and switch to an exponent at 1e-6. Exponents have no
// leading zeros and take "+" when positive.
TEST(ConformanceRecords, NumberForms) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},         {-0.0, "-0.0"},          {40.0, "40.0"},
      {1e15, "1000000000000000.0"},                  {1e16, "1e+16"},
      {1e21, "1e+21"},      {123456.0, "123456.0"},  {0.00001, "0.00001"},
      {0.00123, "0.00123"}, {0.000001, "1e-6"},      {1.5e-7, "1.5e-7"},
      {12.34, "12.34"},     {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},       {-1.5e300, "-1.5e+300"}, {nan, "null"},
      {inf, "null"},        {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(Json(c.value)), c.text) << c.value;
  // Counts stay integers, apart from doubles.
  EXPECT_EQ(text(Json(std::uint64_t{0})), "0");
  EXPECT_EQ(text(Json(std::uint64_t{18446744073709551615u})), "18446744073709551615");
}

TEST(ConformanceRecords, ComplexPairs) {
  // complex gives a two-element array, and each part becomes null on its own when it is not
  // finite.
  EXPECT_EQ(text(complex(nan, 1.0)), "[null,1.0]");
  EXPECT_EQ(text(complex(0.0, -0.0)), "[0.0,-0.0]");
  EXPECT_EQ(text(complex(inf, -inf)), "[null,null]");
}

TEST(ConformanceRecords, CaseWritesSortedCompactText) {
  Json args = Json::object();
  args["wavelength_um"] = 1.55;
  args["material"] = "Si \"x\"\n\x01";
  args["axis"] = "ordinary";
  const Case made = make_case("n", "refractive_index", args, Json::array({1.0, nullptr, true}), {"z", "a"});
  EXPECT_EQ(made.name, "n");
  EXPECT_EQ(made.function, "refractive_index");
  EXPECT_EQ(made.args, R"({"axis":"ordinary","material":"Si \"x\"\n\u0001","wavelength_um":1.55})");
  EXPECT_EQ(made.result, "[1.0,null,true]");
  EXPECT_EQ(made.ignore, (std::vector<std::string>{"z", "a"}));
}

std::vector<Json> counting(int n) {
  std::vector<Json> out;
  // The values are unsigned integers, so the texts show 0,1,2 with no ".0".
  for (int i = 0; i < n; ++i) out.emplace_back(static_cast<std::uint64_t>(i));
  return out;
}

TEST(ConformanceRecords, Nesting) {
  const struct {
    int values;
    std::vector<std::size_t> shape;
    const char* text;
  } cases[] = {
      {5, {3}, "[0,1,2,3,4]"},  // one size: the whole list, length not compared
      {2, {}, "[0,1]"},
      {0, {0, 2, 2}, "[]"},
      {6, {2, 3}, "[[0,1,2],[3,4,5]]"},
      {7, {2, 3}, "[[0,1,2],[3,4,5]]"},
      {8, {2, 2, 2}, "[[[0,1],[2,3]],[[4,5],[6,7]]]"},
      {0, {2, 0}, "[[],[]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(nested(counting(c.values), c.shape)), c.text) << c.text;
}

TEST(ConformanceRecords, NestingAShortListPanics) {
  const auto values = counting(5);
  EXPECT_THROW(nested(values, std::vector<std::size_t>{2, 3}), Panic);
  // A shape of 1×1×1 needs one value, but the list is empty.
  EXPECT_THROW(nested({}, std::vector<std::size_t>{1, 1, 1}), Panic);
  // A shape whose product overflows can never be filled.
  const std::size_t huge = std::size_t{1} << 40;
  // 2^40 × 2^40 = 2^80 is larger than size_t can hold, so the product has to be caught rather than
  // wrapped round.
  EXPECT_THROW(nested(values, std::vector<std::size_t>{huge, huge}), Panic);
  const std::vector<std::complex<double>> pairs(3);
  // complexes follows the same rule: three pairs cannot fill a 2×2 shape.
  EXPECT_THROW(complexes(pairs, std::vector<std::size_t>{2, 2}), Panic);
}

TEST(ConformanceRecords, Models) {
  // The source "a, b" is one string that contains a comma, and it stays a single entry.
  IndexModelInfo plain{"m", "Model", true, {"isotropic"}, {0.2, 1.6}, std::nullopt, std::nullopt, "high", {"a, b"}};
  EXPECT_EQ(text(model(plain)),
            R"({"accuracy":"high","axes":["isotropic"],"composition":null,"default":true,"id":"m","name":"Model",)"
            R"("range_um":[0.2,1.6],"sources":["a, b"],"temperature_k":null})");
  IndexModelInfo warm = plain;
  warm.is_default = false;
  warm.temperature_k = 295.0;
  warm.composition = 0.5;
  warm.axes = {"ordinary", "extraordinary"};
  const std::string warm_text = text(model(warm));
  EXPECT_NE(warm_text.find(R"("temperature_k":295.0})"), std::string::npos) << warm_text;
  // When the optionals are set they appear as numbers; when unset they appear as null.
  EXPECT_NE(warm_text.find(R"("composition":0.5,"default":false,)"), std::string::npos) << warm_text;
  const MaterialInfo info{"si", "Silicon", "Si", {plain, warm}};
  EXPECT_EQ(text(material(info)), R"({"formula":"Si","id":"si","models":[)" + text(model(plain)) + "," + warm_text +
                                      R"(],"name":"Silicon"})");
}

TEST(ConformanceRecords, SlabMode) {
  const SlabMode mode{"te", 0, 2.8, {0.0, 0.1}, {1.0, nan}};
  EXPECT_EQ(text(slab_mode(mode)),
            R"({"effective_index":2.8,"field":[1.0,null],"order":0,"polarization":"te","x_um":[0.0,0.1]})");
}

TEST(ConformanceRecords, VectorModeRowsByY) {
  VectorMode mode;
  mode.effective_index = {2.5, -0.0};
  mode.te_fraction = 0.75;
  // There are 20 x points and 15 y points. ex is filled flat with x running fastest, so the value
  // at index j*20+i is (i, j).
  for (int i = 0; i < 20; ++i) mode.x_um.push_back(i);
  for (int j = 0; j < 15; ++j) mode.y_um.push_back(j);
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 20; ++i) mode.ex.emplace_back(i, j);
  mode.ey = mode.ez = mode.hx = mode.hy = mode.hz = mode.ex;
  const Json out = vector_mode(mode);
  ASSERT_EQ(out["ex"].size(), 15u);
  for (const auto& row : out["ex"]) ASSERT_EQ(row.size(), 20u);
  // Row 14, position 3 is cell (3, 14), which shows that the flat list is cut into rows of x.
  EXPECT_EQ(text(out["ex"][14][3]), "[3.0,14.0]");  // cell (ix, iy) at position ix of row iy
  EXPECT_EQ(text(out["effective_index"]), "[2.5,-0.0]");
  const std::string all = text(out);
  EXPECT_TRUE(all.starts_with(R"({"effective_index":[2.5,-0.0],"ex":[[[0.0,0.0],)")) << all.substr(0, 60);
  EXPECT_NE(all.find(R"(]]],"te_fraction":0.75,"x_um":[0.0,1.0,)"), std::string::npos);
  mode.hz.pop_back();
  // With one value short in hz, that field no longer has 20 × 15 entries.
  EXPECT_THROW(vector_mode(mode), Panic);
}

TEST(ConformanceRecords, SParametersAndSpectrum) {
  SParameters s;
  s.ports = {"a", "b"};
  s.wavelength_um = {1.5, 1.6};
  // Two wavelengths times 2 × 2 ports gives 8 flat values; the four effective indices are reshaped
  // into 2 × 2.
  for (int k = 0; k < 8; ++k) s.s.emplace_back(k, -static_cast<double>(k));
  s.effective_index = {2.0, 2.1, 2.2, 2.3};
  s.cell_um = {0.05, 0.04};
  s.polarization = "te";
  EXPECT_EQ(text(s_parameters(s)),
            R"({"cell_um":[0.05,0.04],"effective_index":[[2.0,2.1],[2.2,2.3]],"polarization":"te","ports":["a","b"],)"
            R"("s":[[[[0.0,-0.0],[1.0,-1.0]],[[2.0,-2.0],[3.0,-3.0]]],[[[4.0,-4.0],[5.0,-5.0]],[[6.0,-6.0],[7.0,-7.0]]]],)"
            R"("wavelength_um":[1.5,1.6]})");
  // The spectrum record shares ports, wavelengths and s with the S-parameters, and its text drops
  // cell_um, effective_index and polarization.
  const Spectrum record{s.ports, s.wavelength_um, s.s};
  EXPECT_EQ(text(spectrum(record)),
            R"({"ports":["a","b"],)"
            R"("s":[[[[0.0,-0.0],[1.0,-1.0]],[[2.0,-2.0],[3.0,-3.0]]],[[[4.0,-4.0],[5.0,-5.0]],[[6.0,-6.0],[7.0,-7.0]]]],)"
            R"("wavelength_um":[1.5,1.6]})");
  const Spectrum empty{{}, {}, {}};
  // An empty record gives empty lists, with no panic.
  EXPECT_EQ(text(spectrum(empty)), R"({"ports":[],"s":[],"wavelength_um":[]})");
}

}  // namespace
}  // namespace quarnelite::facade::conformance
