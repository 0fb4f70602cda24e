// The long steps of the solver poll their stop predicate between and inside
// their stages, and give nothing once it answers true.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/matrix.hpp"
#include "counting_solver.hpp"
#include "fdfd/solver2d.hpp"
#include "guide_fixture.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"

namespace quarnelite::fdfd {
namespace {

using testing::Counting;
using testing::Guide;

using Predicate = std::function<bool()>;

// One step run with a predicate: true when it stopped; when it didn't, its
// result is compared with the plain step's.
struct Step {
  const char* name;
  std::size_t fewest_polls;  // each stage the step polls at, counted once
  std::function<bool(const Predicate&)> run;
};

std::vector<Complex> point_source(const Grid2d& g, std::size_t i, std::size_t j) {
  std::vector<Complex> b(g.cells());
  b[j * g.nx + i] = 1.0;
  return b;
}

// Runs every step unstopped, counting its polls, and then once for each of
// them with the stop answered at that poll: the step must stop there and
// poll no more. One thread, so that the polls come one after another.
TEST(Stopping, EachStepEndsAtAnyOfItsPolls) {
  const Guide guide;
  const Grid2d& g = guide.grid;
  const auto own = [&](bool h) {
    return *Solver2d::new_on(g, h, guide.eps(), guide.boundaries, backend::Choice::own(), guide.wavelength);
  };
  const Solver2d plain = own(true);
  const auto b = point_source(g, 24, 18);
  const std::vector<Complex> plain_field = plain.solve_system(b)->values;
  const auto mode = [&](std::size_t column) { return plain.port_modes_within(column, 0, g.ny, 1)->front(); };
  const std::vector<ports::Port> ports{{mode(13), ports::Direction::Forward}, {mode(34), ports::Direction::Backward}};
  // A solver's field, compared bit for bit with the plain one's.
  const auto same_field = [&](const Solver2d& s) { EXPECT_EQ(s.solve_system(b)->values, plain_field); };

  const Step steps[] = {
      {"averaging, H along z: one chunk of rows each for the x and the y faces", 2,
       [&](const Predicate& stop) {
         const auto got = averaged_permittivity_until(g, true, guide.eps(), stop);
         if (got) {
           EXPECT_EQ(got->x_faces, plain.eps_x_faces());
         }
         return !got;
       }},
      {"averaging, E along z: one chunk of rows", 1,
       [&](const Predicate& stop) {
         const auto got = averaged_permittivity_until(g, false, guide.eps(), stop);
         if (got) {
           EXPECT_EQ(got->cells, averaged_permittivity(g, false, guide.eps()).cells);
         }
         return !got;
       }},
      {"a fresh build: averaging, stencil (before, after), analysis, numeric factors", 6,
       [&](const Predicate& stop) {
         auto got = Solver2d::new_on_until(g, true, guide.eps(), guide.boundaries, backend::Choice::own(),
                                           guide.wavelength, stop);
         EXPECT_TRUE(got) << got.error().message();
         if (*got) same_field(**got);
         return !*got;
       }},
      {"a build on the first one's plan: averaging, stencil, numeric factors", 5,
       [&](const Predicate& stop) {
         auto got = Solver2d::build_until(g, true, guide.eps(), guide.boundaries, plain.direct().plan(),
                                          guide.wavelength, stop);
         EXPECT_TRUE(got) << got.error().message();
         if (*got) same_field(**got);
         return !*got;
       }},
      {"a build whose solver declines the symmetric form: and then the general form's analysis and factors", 7,
       [&](const Predicate& stop) {
         const direct::Plan plan{std::nullopt, Counting::own(false, backend::Form::Symmetric), nullptr, nullptr};
         auto got = Solver2d::build_until(g, true, guide.eps(), guide.boundaries, plan, guide.wavelength, stop);
         EXPECT_TRUE(got) << got.error().message();
         if (*got) {
           EXPECT_FALSE((**got).direct().scaling());
         }
         return !*got;
       }},
      {"port modes: the eigensolver's factorisation and its solves", 2,
       [&](const Predicate& stop) {
         auto got = plain.port_modes_until(13, 0, g.ny, 1, stop);
         EXPECT_TRUE(got) << got.error().message();
         if (*got) {
           EXPECT_EQ((*got)->front().profile, ports[0].mode.profile);
         }
         return !*got;
       }},
      {"solves: the solve and its refinement", 2,
       [&](const Predicate& stop) {
         auto got = plain.solve_systems_until(std::vector<std::vector<Complex>>{b, b}, stop);
         EXPECT_TRUE(got) << got.error().message();
         if (*got) {
           EXPECT_EQ((**got)[1].values, plain_field);
         }
         return !*got;
       }},
      {"S-matrix: each port's source, then the solves", 4,
       [&](const Predicate& stop) {
         auto got = plain.s_matrix_until(ports, stop);
         EXPECT_TRUE(got) << got.error().message();
         if (*got) {
           EXPECT_EQ(**got, *plain.s_matrix(ports));
         }
         return !*got;
       }},
  };
  pool::with_threads(1, [&] {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      std::size_t polls = 0;
      ASSERT_FALSE(step.run([&] { return ++polls, false; }));
      const std::size_t all = polls;
      EXPECT_GE(all, step.fewest_polls);
      for (std::size_t at = 1; at <= all; ++at) {
        SCOPED_TRACE("stopped at poll " + std::to_string(at));
        polls = 0;
        EXPECT_TRUE(step.run([&] { return ++polls >= at; }));
        EXPECT_EQ(polls, at) << "the step polled on after the stop";
      }
    }
  });
}

}  // namespace
}  // namespace quarnelite::fdfd
