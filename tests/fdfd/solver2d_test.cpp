/*
 * Tests Solver2d, which builds a 2D frequency-domain operator from a grid, a permittivity
 * function, boundaries, a backend choice and a wavelength, then solves for a field. With E along z
 * the permittivity is kept one value per cell; with H along z it is kept one value per face. The
 * tests cover the order in which bad inputs are refused, how the permittivity is averaged, how the
 * operator is applied, and the source and residual checks. They also check that the automatic
 * backend choice reads the Bloch axes, and that a wavelength sweep reuses one analysis across
 * threads.
 */
#include "fdfd/solver2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "backend/automatic.hpp"
#include "counting_solver.hpp"
#include "guide_fixture.hpp"
#include "format/number.hpp"
#include "panic.hpp"
#include "../support/error_reason.hpp"

namespace quarnelite::fdfd {
namespace {

using quarnelite::testing::reason;
using testing::Counting;
using testing::Guide;

// Used to spoil wavelengths, sources and permittivities, each of which must be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Unit source at cell (i, j), stored row by row with i fastest; on the 48-wide guide grid, (20,
// 18) lands at index 18 * 48 + 20 = 884.
std::vector<Complex> point_source(const Grid2d& g, std::size_t i, std::size_t j) {
  std::vector<Complex> b(g.cells());
  b[j * g.nx + i] = 1.0;
  return b;
}

// Throws on a build error, so each test gets a plain Solver2d instead of a Result.
Solver2d own_solver(const Guide& guide, bool h_along_z, double wavelength) {
  auto s = Solver2d::new_on(guide.grid, h_along_z, guide.eps(), guide.boundaries, backend::Choice::own(), wavelength);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

TEST(Solver2d, SolvesWithRefinementForBothFields) {
  const Guide guide;
  for (bool h : {false, true}) {
    const Solver2d s = own_solver(guide, h, guide.wavelength);
    // k0 is 2 pi over the wavelength in um; the literal is 2 pi.
    EXPECT_EQ(s.k0(), 6.283185307179586 / 1.55);
    EXPECT_TRUE(s.direct().scaling());  // the symmetrized LDL^T path
    // H along z stores faces: x faces are (nx + 1) per row, 49 * 36, and y faces are nx per row
    // over ny + 1 rows, 48 * 37.
    EXPECT_EQ(s.eps_cells().size(), h ? 0u : guide.grid.cells());
    EXPECT_EQ(s.eps_x_faces().size(), h ? 49u * 36 : 0u);
    EXPECT_EQ(s.eps_y_faces().size(), h ? 48u * 37 : 0u);
    const auto b = point_source(guide.grid, 20, 18);
    const auto field = s.solve_system(b);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->values.size(), guide.grid.cells());
    EXPECT_EQ(field->grid, guide.grid);
    EXPECT_EQ(field->h_along_z, h);
    EXPECT_EQ(field->eps_x_faces, s.eps_x_faces());
    EXPECT_LT(*s.residual(*field, b), 1e-12);
  }
}

// An interface along y at x = 1 (a face line of the grid): the x faces on
// it are harmonic along y of uniform lines (4 lines of 1, 4 of 4: 2.5); the
// y faces of the cells beside it see one side only, and cells their own side.
TEST(Solver2d, AveragingPlacesFacesAndRules) {
  // 4 x 3 cells with dx = 0.5, so x runs from 0 to 2 and the interface at x = 1 is x face 2 of the
  // 5 in each row.
  const Grid2d g{4, 3, 0.5, 0.25, 0.0, 0.0};
  const Permittivity2d step = [](double x, double) { return x < 1.0 ? 1.0 : 4.0; };
  const auto faces = averaged_permittivity(g, true, step);
  EXPECT_TRUE(faces.cells.empty());
  ASSERT_EQ(faces.x_faces.size(), 15u);
  ASSERT_EQ(faces.y_faces.size(), 16u);
  for (std::size_t j = 0; j < 3; ++j) {
    // x faces are indexed j * 5 + i; face 1 at x = 0.5 and face 3 at x = 1.5 lie wholly on one
    // side.
    EXPECT_DOUBLE_EQ(faces.x_faces[j * 5 + 2].real(), 2.5);
    EXPECT_EQ(faces.x_faces[j * 5 + 1], Complex(1.0));
    EXPECT_EQ(faces.x_faces[j * 5 + 3], Complex(4.0));
  }
  // y faces are indexed j * 4 + i over ny + 1 = 4 rows; cell columns 1 and 2 have centres at x =
  // 0.75 and 1.25, each inside one material.
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(faces.y_faces[j * 4 + 1], Complex(1.0));
    EXPECT_EQ(faces.y_faces[j * 4 + 2], Complex(4.0));
  }
  const auto cells = averaged_permittivity(g, false, step);
  EXPECT_TRUE(cells.x_faces.empty() && cells.y_faces.empty());
  // Cell centres sit at x = 0.25, 0.75, 1.25 and 1.75, giving 1, 1, 4, 4 in each of the 3 rows.
  EXPECT_EQ(cells.cells, (std::vector<Complex>{1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4}));
}

TEST(Solver2d, ApplyGivesTheOperatorsColumns) {
  const Guide guide;
  const Solver2d s = own_solver(guide, true, 1.3);
  // Index of cell (7, 5) on the 48-wide grid; applying the operator to that unit vector must give
  // column r, with duplicate triplets summed.
  const std::size_t r = 5 * 48 + 7;
  const auto column = s.apply(point_source(guide.grid, 7, 5));
  std::vector<Complex> expected(guide.grid.cells());
  for (const auto& t : s.op())
    if (t.column == r) expected[t.row] += t.value;
  EXPECT_EQ(column, expected);
  EXPECT_EQ(s.op().back().row, guide.grid.cells() - 1);  // assembly order: the last row's diagonal
  // A source of the wrong length is a panic, not an error result.
  EXPECT_THROW(s.apply(std::vector<Complex>(guide.grid.cells() - 1)), Panic);
}

TEST(Solver2d, SourceAndResidualRefusals) {
  Guide guide;
  // 12 cells with PMLs of zero thickness, so no stretching enters.
  guide.grid = {4, 3, 0.1, 0.1, 0, 0};
  guide.boundaries = {{AxisBoundary::Pml{0, 0}}, {AxisBoundary::Pml{0, 0}}, 1e-8, 3};
  const Solver2d s = own_solver(guide, false, 1.55);
  EXPECT_EQ(reason(s.solve_system(std::vector<Complex>(11)).error()),
            "fdfd source | needs 12 values, one per cell, got 11");
  auto bad = std::vector<Complex>(12);
  // A single NaN in an imaginary part is enough to refuse the whole source.
  bad[3] = {0, nan};
  EXPECT_EQ(reason(s.solve_system(bad).error()), "fdfd source | every value must be finite");
  const std::vector<Complex> zeros(12);
  // A zero source gives exactly a zero field and a residual of exactly 0.
  const auto field = s.solve_system(zeros);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->values, zeros);
  EXPECT_EQ(*s.residual(*field, zeros), 0.0);
  Field2d other = *field;
  other.values.resize(20);
  // The residual checks the field's length and the source's length, with the same message for
  // both.
  EXPECT_EQ(reason(s.residual(other, zeros).error()), "fdfd residual | needs 12 values, one per cell");
  EXPECT_EQ(reason(s.residual(*field, std::vector<Complex>(13)).error()), "fdfd residual | needs 12 values, one per cell");
}

TEST(Solver2d, BuildRefusalsInOrder) {
  const Guide guide;
  const auto own = backend::Choice::own();
  // "nosuch" parses as a Choice, but backend::direct fails on it; new_on reports that failure
  // before the empty grid.
  const auto nosuch = *backend::Choice::parse("nosuch");
  Grid2d empty = guide.grid;
  empty.nx = 0;
  // The plan's error comes first, then the grid's.
  EXPECT_EQ(Solver2d::new_on(empty, true, guide.eps(), guide.boundaries, nosuch, 1.55).error(),
            backend::direct(nosuch).error());
  EXPECT_EQ(reason(Solver2d::new_on(empty, true, guide.eps(), guide.boundaries, own, 1.55).error()),
            "fdfd grid | needs cells and positive steps, got 0 x 36 cells of 0.05 x 0.05 um");
  for (double wavelength : {0.0, -1.0, nan, inf})
    EXPECT_EQ(reason(Solver2d::new_on(guide.grid, false, guide.eps(), guide.boundaries, own, wavelength).error()),
              "fdfd | the wavelength must be positive and finite, got " + format::shortest(wavelength) + " um");
  // 5e-324 um is positive, but 2 pi / 5e-324 is infinite.
  EXPECT_EQ(reason(Solver2d::new_on(guide.grid, false, guide.eps(), guide.boundaries, own, 5e-324).error()),
            "fdfd | the vacuum wavenumber must be positive and finite, got inf rad/um");
  // The NaN lives only in a thin sliver at x in (1, 1.01), y > 0.9; the expected refusal for both
  // fields means the averaging samples reach it.
  const Permittivity2d spoiled = [](double x, double y) { return x > 1.0 && x < 1.01 && y > 0.9 ? nan : 2.0; };
  for (bool h : {false, true})
    EXPECT_EQ(reason(Solver2d::new_on(guide.grid, h, spoiled, guide.boundaries, own, 1.55).error()),
              "fdfd permittivity | every value must be finite");
  // +2 and -2 on the two halves of one x face: its lines' mean is exactly 0.
  const Permittivity2d cancelling = [](double x, double) { return x < 1.0 ? 2.0 : -2.0; };
  // Only H along z is checked here, because its face values mix both sides of the interface.
  EXPECT_EQ(reason(Solver2d::new_on(guide.grid, true, cancelling, guide.boundaries, own, 1.55).error()),
            "fdfd permittivity | with H along z, the permittivity on a face between cells can't be 0");
}

TEST(Solver2d, FinishChecksTheVectorsItIsGiven) {
  const Grid2d g{3, 2, 0.1, 0.1, 0, 0};
  const Boundaries2d b{{AxisBoundary::Pml{0, 0}}, {AxisBoundary::Pml{0, 0}}, 1e-8, 3};
  // Each call gets a newly built plan from the own backend.
  const auto plan = [] { return *direct::Plan::for_problem(backend::Choice::own(), {}); };
  // On a 3 x 2 grid with H along z there are (3 + 1) * 2 = 8 x faces and 3 * (2 + 1) = 9 y faces.
  Permittivities faces{{}, std::vector<Complex>(8, 2.0), std::vector<Complex>(9, 2.0)};
  EXPECT_TRUE(Solver2d::finish(g, true, b, faces, plan(), 4.0));
  // A signed zero counts as zero too.
  faces.y_faces[4] = {0.0, -0.0};
  EXPECT_EQ(reason(Solver2d::finish(g, true, b, faces, plan(), 4.0).error()),
            "fdfd permittivity | with H along z, the permittivity on a face between cells can't be 0");
  EXPECT_EQ(reason(Solver2d::finish(g, true, b, faces, plan(), nan).error()),
            "fdfd | the vacuum wavenumber must be positive and finite, got NaN rad/um");
  faces.y_faces.pop_back();
  // Vectors of the wrong length panic: 8 y faces against the 9 needed, and 5 cells against the 6
  // needed for E along z.
  EXPECT_THROW((void)Solver2d::finish(g, true, b, faces, plan(), 4.0), Panic);
  EXPECT_THROW((void)Solver2d::finish(g, false, b, Permittivities{std::vector<Complex>(5, 1.0), {}, {}}, plan(), 4.0),
               Panic);
}

// The automatic decision sees "aperiodic" only without a Bloch axis: with a
// record of that kind alone, the two problems get different reasons.
TEST(Solver2d, AutomaticChoiceSeesTheBlochAxes) {
  using namespace backend::automatic;
  // One timing record of the own backend for fdfd2d problems, marked aperiodic.
  Measured record;
  record.kind = "fdfd2d";
  record.backend = "quarnelite";
  record.unknowns = 1000;
  record.threads = 1;
  record.seconds = 1;
  record.aperiodic = true;
  State state;
  state.records = std::make_shared<const std::vector<Measured>>(std::vector<Measured>{record});
  // The override holds only while the two builds run, and it is reset before any assertion can
  // return early.
  thread_override() = state;
  Guide guide;
  guide.grid = {8, 8, 0.1, 0.1, 0, 0};
  guide.boundaries.x = {AxisBoundary::Pml{1, 1}};
  guide.boundaries.y = {AxisBoundary::Pml{1, 1}};
  const auto closed = Solver2d::new_on(guide.grid, false, guide.eps(), guide.boundaries, backend::Choice::automatic(), 1.55);
  // A Bloch y axis makes the problem periodic, so the aperiodic record no longer matches it.
  guide.boundaries.y = {AxisBoundary::Bloch{0.0}};
  const auto periodic = Solver2d::new_on(guide.grid, false, guide.eps(), guide.boundaries, backend::Choice::automatic(), 1.55);
  thread_override().reset();
  ASSERT_TRUE(closed && periodic);
  EXPECT_EQ(closed->direct().note(), "no other backend was measured against quarnelite's own on this machine");
  EXPECT_EQ(periodic->direct().note(), "no benchmark records on this machine for this kind of problem");
}

// A sweep: every later wavelength reuses the first one's analysis, built on
// several threads at once, and gives the same field as a fresh build.
TEST(Solver2d, SweepSharesOneAnalysisAcrossThreads) {
  const Guide guide;
  const auto counting = Counting::own();
  // The counting backend records analyses; this first build performs the only one.
  auto first = Solver2d::build(guide.grid, true, guide.eps(), guide.boundaries, {std::nullopt, counting, nullptr, nullptr}, 1.5);
  ASSERT_TRUE(first);
  const std::vector<double> wavelengths{1.52, 1.55, 1.58, 1.61};
  std::vector<std::optional<Result<Field2d>>> fields(wavelengths.size());
  std::vector<std::thread> workers;
  const auto b = point_source(guide.grid, 24, 18);
  for (std::size_t w = 0; w < wavelengths.size(); ++w)
    workers.emplace_back([&, w] {
      // Each worker builds on the first solver's plan at its own wavelength and writes only its
      // own slot of fields.
      auto s = Solver2d::build(guide.grid, true, guide.eps(), guide.boundaries, first->direct().plan(), wavelengths[w]);
      fields[w] = s ? s->solve_system(b) : Result<Field2d>(std::unexpected(s.error()));
    });
  for (auto& t : workers) t.join();
  // Four concurrent builds leave the count at 1, so they all reused the shared analysis.
  EXPECT_EQ(counting->analyses, 1);
  for (std::size_t w = 0; w < wavelengths.size(); ++w) {
    ASSERT_TRUE(*fields[w]) << fields[w]->error().message();
    const Solver2d fresh = own_solver(guide, true, wavelengths[w]);
    // The field must match a fresh own-backend build bit for bit, not just within a tolerance.
    EXPECT_EQ((*fields[w])->values, fresh.solve_system(b)->values) << wavelengths[w];
  }
}

}  // namespace
}  // namespace quarnelite::fdfd
