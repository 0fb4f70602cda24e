/*
 * Checks the task validators in job/checks, each of which returns a Status. Each message is
 * compared in full, including how numbers are spelled: inf, NaN, counts with no exponent below
 * 1e21, and 1.0e-4. The materials test also shows the order of the checks: the wavelengths come
 * first, then the stack's substrate, then its cladding.
 */
#include "job/checks.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "stack/structure.hpp"

namespace quarnelite::job {
namespace {

// Infinite and NaN inputs must be refused, with the message spelling them inf, -inf and NaN.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Turns each Status into one string, so that passes and failures compare alike.
std::string fails_with(const Status& status) { return status ? "ok" : status.error().message(); }

TEST(TaskChecks, Messages) {
  // Windows are in um and steps in nm. So [0, 10] at 1 nm is 10000 cells, which is allowed, while
  // [0, 10.0006] is 10000.6 and is reported as 10001, over the limit. A window of 0.0015 um is 1.5
  // cells, under the minimum of 2. A sweep of 1000001 points with equal ends reports the count, so
  // the limit is checked before the ends are compared.
  const std::pair<Status, std::string> cases[] = {
      {check_step(1), "ok"},
      {check_step(0), "can't read task: step_nm must be positive, got 0"},
      {check_step(-2.5), "can't read task: step_nm must be positive, got -2.5"},
      {check_step(inf), "can't read task: step_nm must be positive, got inf"},
      {check_step(nan), "can't read task: step_nm must be positive, got NaN"},
      {check_window("x_um", {0, 1}), "ok"},
      {check_window("x_um", {1, 1}), "can't read task: x_um must go from a smaller to a larger number, got [1, 1]"},
      {check_window("x_um", {2, 1}), "can't read task: x_um must go from a smaller to a larger number, got [2, 1]"},
      {check_window("y_um", {nan, 1}), "can't read task: y_um must go from a smaller to a larger number, got [NaN, 1]"},
      {check_window("z_um", {0, inf}), "can't read task: z_um must go from a smaller to a larger number, got [0, inf]"},
      {check_finite("cut_x_um", std::nullopt), "ok"},
      {check_finite("cut_x_um", 1e-9), "ok"},
      {check_finite("cut_x_um", -inf), "can't read task: cut_x_um must be a number, got -inf"},
      {check_sweep(2, 1, 2), "ok"},
      {check_sweep(1, 1, 2), "can't read task: a sweep needs from, to and at least 2 points"},
      {check_sweep(5, nan, nan), "can't read task: a sweep needs from, to and at least 2 points"},
      {check_sweep(5, 1.55, 1.55), "can't read task: a sweep's from and to must differ, got 1.55 for both"},
      {check_sweep(1'000'000, 1, 2), "ok"},
      {check_sweep(1'000'001, 1, 1), "can't read task: a sweep of 1000001 points is more than 1000000: take fewer points"},
      {check_sweep(UINT64_MAX, 1, 2),
       "can't read task: a sweep of 18446744073709551615 points is more than 1000000: take fewer points"},
      {check_cells("x_um", {0, 10}, 1), "ok"},
      {check_cells("x_um", {0, 10.0006}, 1),
       "can't read task: x_um at a step of 1 nm is 10001 cells, more than 10000: take a larger step_nm or a smaller window"},
      // Counts in the one form of numbers in messages, plain below 1e21.
      {check_cells("x_um", {0, 9e8}, 1),
       "can't read task: x_um at a step of 1 nm is 900000000000 cells, more than 10000: take a larger step_nm or a smaller window"},
      {check_cells("x_um", {0, 1.5e9}, 1),
       "can't read task: x_um at a step of 1 nm is 1500000000000 cells, more than 10000: take a larger step_nm or a smaller window"},
      {check_cells("x_um", {0, 1.5e9}, 1e-3),
       "can't read task: x_um at a step of 0.001 nm is 1500000000000000 cells, more than 10000: take a larger step_nm or a "
       "smaller window"},
      {check_cells("x_um", {0, 9e300}, 1),
       "can't read task: x_um at a step of 1 nm is 9e303 cells, more than 10000: take a larger step_nm or a smaller window"},
      {check_cells("x_um", {0, 0.0015}, 1),
       "can't read task: x_um is 0.0015 um across, less than 2 cells at a step of 1 nm: take a smaller step_nm or a larger window"},
      {check_cells("y_um", {0, 0.00199}, 1),
       "can't read task: y_um is 0.00199 um across, less than 2 cells at a step of 1 nm: take a smaller step_nm or a larger window"},
      {check_cells("y_um", {0, 0.0001}, 0.1),
       "can't read task: y_um is 1.0e-4 um across, less than 2 cells at a step of 0.1 nm: take a smaller step_nm or a larger window"},
      {check_cells("z_um", {0, 1.23456789}, 1000),
       "can't read task: z_um is 1.234568 um across, less than 2 cells at a step of 1000 nm: take a smaller step_nm or a larger window"},
  };
  // Each message is checked against its case in turn.
  for (const auto& [status, message] : cases) EXPECT_EQ(fails_with(status), message);
}

// Windows with a NaN or infinite end, and a NaN step, must fail even though a comparison against
// NaN would otherwise be false.
TEST(TaskChecks, NonFiniteCellCountsNeverPass) {
  for (const Window w : {Window{nan, 1}, Window{0, nan}, Window{-inf, inf}, Window{0, inf}}) {
    EXPECT_FALSE(check_cells("x_um", w, 1)) << w[0] << " " << w[1];
  }
  EXPECT_FALSE(check_cells("x_um", {0, 1}, nan));
  EXPECT_TRUE(check_cells("x_um", {0, 1}, 1));
}

}  // namespace
}  // namespace quarnelite::job

namespace quarnelite::job {
namespace {

// The soi_220 stack is used. An empty list of wavelengths passes, as there is nothing to test.
TEST(TaskChecks, Materials) {
  const stack::Structure structure(stack::LayerStack::soi_220());
  const auto& substrate = structure.stack().substrate();
  EXPECT_TRUE(check_materials(structure, {}));
  const double inside[] = {1.55, 1.31};
  EXPECT_TRUE(check_materials(structure, inside));
  // The wavelength is tested before any material.
  const double zero[] = {0.0};
  EXPECT_EQ(check_materials(structure, zero).error(),
            error::Error::invalid("wavelength", "must be positive and finite, got 0 um"));
  // Outside the substrate's and the cladding's ranges: the substrate, tested first, is named.
  const double far[] = {1.55, 1e6};
  // The cladding is out of range too, so naming the substrate shows that it is tested first.
  ASSERT_FALSE(structure.stack().cladding().covers(1e6));
  EXPECT_EQ(check_materials(structure, far).error(),
            error::Error(error::OutsideValidity{substrate.name(), 1e6, substrate.shortest_um(), substrate.longest_um()}));
}

}  // namespace
}  // namespace quarnelite::job
