/*
 * Checks S-matrix construction and its error order, the reciprocity measure, fixed components, and
 * spectra. Spectrum::make validates counts it is given. Spectrum::of and of_flat evaluate a
 * component at every wavelength on the thread pool, keep the given wavelength order whatever the
 * thread count, check each matrix's size against the port count, and report the failure of the
 * earliest failing wavelength. Test stubs count their calls and return matrices chosen per
 * wavelength or values.
 */
#include "circuit/smatrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "circuit/fixed.hpp"
#include "circuit/spectrum.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "stub.hpp"

namespace quarnelite::circuit {
namespace {

using testing::um;
using C = std::complex<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The second case holds a NaN but expects the shape message, so shape is checked before any value.
TEST(SMatrix, FromRowsChecksShapeBeforeValues) {
  struct Case {
    std::vector<std::vector<C>> rows;
    const char* message;
  };
  const Case cases[] = {
      {{{1, 2}, {3}}, "invalid S-matrix: must be square: 2 rows, but a row of 1 values"},
      {{{C(nan, 0), 1}, {1}}, "invalid S-matrix: must be square: 2 rows, but a row of 1 values"},
      {{{1}}, nullptr},
      {{{C(nan, 0)}}, "invalid S-matrix: every value must be finite, got NaN+0i"},
      {{{0, 0}, {C(-1, -inf), 0}}, "invalid S-matrix: every value must be finite, got -1-infi"},
      {{{1, 2, 3}}, "invalid S-matrix: must be square: 1 rows, but a row of 3 values"},
  };
  for (const auto& c : cases) {
    const auto s = SMatrix::from_rows(c.rows);
    if (!c.message) {
      EXPECT_TRUE(s.has_value());
      continue;
    }
    ASSERT_FALSE(s.has_value()) << c.message;
    EXPECT_EQ(s.error().message(), c.message);
  }
  // No rows give a valid 0 x 0 matrix.
  const auto empty = SMatrix::from_rows({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->n(), 0u);
  const auto s = *SMatrix::from_rows({{1, C(2, 3)}, {4, 5}});
  EXPECT_EQ(s(0, 1), C(2, 3));
  EXPECT_EQ(s(1, 0), C(4));
  // Indexing out of range raises Panic rather than returning an error.
  EXPECT_THROW(s(2, 0), Panic);
  EXPECT_THROW(s(0, 2), Panic);
  const auto f = SMatrix::from_fn(3, [](std::size_t i, std::size_t j) { return C(double(i), double(j)); });
  // values() is row-major: in a 3 x 3 matrix, index 5 is (1, 2), which the generator filled with
  // C(1, 2).
  EXPECT_EQ(f.values()[5], C(1, 2));
}

// The reciprocity error is the largest |s(i,j) - s(j,i)|. A 1 x 1 matrix has no pair and gives 0;
// the 2 x 2 case gives |0.3 - 0.5| = 0.2.
TEST(SMatrix, ReciprocityErrorIsTheLargestDefect) {
  EXPECT_EQ(SMatrix::from_rows({{C(3, 4)}})->reciprocity_error(), 0.0);
  EXPECT_EQ(SMatrix::from_rows({{0, 0.5}, {0.3, 0}})->reciprocity_error(), std::abs(0.3 - 0.5));
  // The defect of (2,0)/(0,2) is NaN and is skipped; (1,0)/(0,1) differ by 3+4i.
  const auto s = SMatrix::from_fn(3, [](std::size_t i, std::size_t j) {
    if (i == 2 && j == 0) return C(nan, 0);
    if (i == 1 && j == 0) return C(3, 4);
    return C(0);
  });
  // The only finite defect is |(3+4i) - 0| = 5; the NaN pair does not make the result NaN.
  EXPECT_EQ(s.reciprocity_error(), 5.0);
}

TEST(Fixed, ReciprocalOnlyWhenExactlySymmetric) {
  const double x = 0.7;
  const std::vector<std::string> two = {"a", "b"};
  // The two off-diagonal entries differ by one unit in the last place, which is enough to make the
  // matrix non-reciprocal.
  const auto almost = Fixed::make("fixed", two, *SMatrix::from_rows({{0, x}, {std::nextafter(x, 1.0), 0}}));
  ASSERT_TRUE(almost);
  EXPECT_FALSE(almost->reciprocal());
  const std::vector<std::string> one = {"o1"};
  const auto terminator = Fixed::make("terminator", one, SMatrix::zeros(1));
  ASSERT_TRUE(terminator);
  EXPECT_TRUE(terminator->reciprocal());
  EXPECT_EQ(terminator->kind(), "terminator");
  EXPECT_EQ(terminator->ports()[0].name, "o1");
  EXPECT_TRUE(terminator->parameters().empty());
  EXPECT_TRUE(terminator->defaults().empty());
  const auto p = terminator->provenance();
  EXPECT_EQ(p.fidelity, Fidelity::Analytic);
  EXPECT_EQ(p.source, "a fixed S-matrix");
  EXPECT_EQ(p.error, 0.0);
  EXPECT_FALSE(p.validity);
  const std::vector<double> ignored = {1, 2, 3};
  // A fixed component ignores the values and the wavelength it is given and returns its stored
  // matrix.
  EXPECT_EQ(*almost->s_matrix(ignored, um(9)), almost->s());
  // The call succeeds, but its optional result is empty: no derivatives are offered.
  EXPECT_FALSE(almost->derivatives({}, um(1.55))->has_value());

  const std::vector<std::string> three = {"a", "b", "c"};
  // The name count must equal the matrix size: 3 names against 2 ports.
  const auto bad = Fixed::make("fixed", three, SMatrix::zeros(2));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid S-matrix: has 2 ports, but 3 names");
}

// make first checks one matrix per wavelength (2 against 1), then each matrix's size against the
// port count (1 against 2); no wavelengths and no matrices is valid.
TEST(Spectrum, MakeChecksCounts) {
  const auto w = std::vector{um(1.5), um(1.6)};
  auto a = Spectrum::make({"a"}, w, {SMatrix::zeros(1)});
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(), "invalid spectrum: needs one S-matrix per wavelength: 2 wavelengths, 1 matrices");
  auto b = Spectrum::make({"a"}, w, {SMatrix::zeros(1), SMatrix::zeros(2)});
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message(), "invalid spectrum: has 1 ports, but an S-matrix of 2");
  EXPECT_TRUE(Spectrum::make({"a"}, {}, {}));
}

TEST(Spectrum, OfReturnsTheFirstFailureAfterEvaluatingEverything) {
  const std::vector<units::Wavelength> w = {um(1.1), um(1.2), um(1.3), um(1.4), um(1.5), um(1.6)};
  auto stub = std::make_shared<testing::Stub>(
      ports(std::vector<std::string>{"a"}), std::vector<Parameter>{},
      [](std::span<const double>, units::Wavelength x) -> Result<SMatrix> {
        // Fails at two wavelengths, so the test can show which failure is reported.
        if (x.value() == 1.2 || x.value() == 1.5) return error::invalid("test", "fails at " + units::message(x));
        return SMatrix::zeros(1);
      });
  const auto s = Spectrum::of(*stub, w, {});
  ASSERT_FALSE(s);
  // Both 1.2 and 1.5 fail, and the error reported is 1.2's, the earlier one in the list.
  EXPECT_EQ(s.error().message(), "invalid test: fails at 1.2 um");
  // All six wavelengths are evaluated, including those after a failure.
  EXPECT_EQ(stub->calls.load(), 6);
  // The flat form fails alike, on one thread and on eight.
  for (const std::size_t threads : {1u, 8u})
    pool::with_threads(threads, [&] {
      // of_flat writes into a buffer the caller sizes; for a 1-port stub that is one value per
      // wavelength.
      std::vector<SMatrix::Value> flat(w.size());
      const auto f = Spectrum::of_flat(*stub, w, {}, flat);
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().message(), "invalid test: fails at 1.2 um");
    });

  // With no wavelengths the spectrum keeps the ports and holds no matrices.
  const auto none = Spectrum::of(*stub, {}, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->ports, std::vector<std::string>{"a"});
  EXPECT_TRUE(none->matrices.empty());
}

TEST(Spectrum, OfKeepsWavelengthOrderOnEveryThreadCount) {
  // A matrix that depends on the wavelength in the last bits.
  auto stub = std::make_shared<testing::Stub>(
      ports(std::vector<std::string>{"a", "b"}), std::vector<Parameter>{},
      [](std::span<const double> v, units::Wavelength x) -> Result<SMatrix> {
        return SMatrix::from_fn(2, [&](std::size_t i, std::size_t j) {
          // The phase 2π·v/x changes with each wavelength in the last bits, so any mix-up of
          // wavelengths between threads shows in a bitwise comparison.
          return std::polar(1.0 / (1.0 + double(i + j)), v[0] * 2 * M_PI / x.value());
        });
      });
  std::vector<units::Wavelength> w;
  // The 200 wavelengths descend from 1.6 um, so wavelengths must come back in the given order, not
  // sorted.
  for (int k = 0; k < 200; ++k) w.push_back(um(1.6 - 0.001 * k));
  const std::vector<double> values = {12.5};
  std::optional<Spectrum> one, eight;
  pool::with_threads(1, [&] { one = *Spectrum::of(*stub, w, values); });
  pool::with_threads(8, [&] { eight = *Spectrum::of(*stub, w, values); });
  ASSERT_EQ(one->matrices.size(), w.size());
  EXPECT_EQ(one->wavelengths, w);
  EXPECT_EQ(one->matrices, eight->matrices);  // bit-identical
  for (std::size_t k = 0; k < w.size(); ++k) EXPECT_EQ(one->matrices[k], *stub->s_matrix(values, w[k]));
  // For 2 ports each wavelength takes 4 values, so matrix k occupies flat[4k, 4k + 4) in row-major
  // order.
  std::vector<SMatrix::Value> flat(w.size() * 4);
  pool::with_threads(8, [&] { ASSERT_TRUE(Spectrum::of_flat(*stub, w, values, flat)); });
  for (std::size_t k = 0; k < w.size(); ++k)
    EXPECT_TRUE(std::equal(flat.begin() + long(4 * k), flat.begin() + long(4 * k + 4),
                           one->matrices[k].values().begin()));
}

TEST(Spectrum, OfRefusesMatricesOfTheWrongSize) {
  // The stub claims 2 ports but returns a 3 x 3 matrix, which both forms refuse with the same
  // message.
  auto stub = testing::Stub::constant({"a", "b"}, SMatrix::zeros(3));
  const auto w = std::vector{um(1.55)};
  const auto s = Spectrum::of(*stub, w, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "invalid spectrum: has 2 ports, but an S-matrix of 3");
  std::vector<SMatrix::Value> flat(4);
  EXPECT_EQ(Spectrum::of_flat(*stub, w, {}, flat).error().message(),
            "invalid spectrum: has 2 ports, but an S-matrix of 3");
}

}  // namespace
}  // namespace quarnelite::circuit
