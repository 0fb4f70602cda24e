/*
 * Checks how Plan picks a direct solver and how Direct::make factorizes the FDFD operator: a
 * symmetrizable operator goes through a scaled symmetric factorization, one with Bloch phases
 * through the general form, and a plan taken from one Direct carries its solver and analysis to
 * the next system of the same pattern. The Counting double counts analyses and forces the
 * fallbacks, and every solve is checked by its residual against the assembled triplets.
 */
#include "fdfd/direct.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "backend/registry.hpp"
#include "counting_solver.hpp"
#include "fdfd/assemble.hpp"

namespace quarnelite::fdfd::direct {
namespace {

using backend::Form;
using testing::Counting;

// The operator of a small grid with E along z: PMLs on x make it
// non-symmetric but symmetrizable; a Bloch x axis with k != 0 leaves no
// symmetrizing scaling.
struct System {
  std::vector<backend::Triplet> triplets;
  std::vector<backend::Point> points;
};

// Row 4 of the 12 x 9 grid holds eps_core and every other cell holds 2; each point is the cell's
// integer (column, row), not a coordinate scaled by the step.
System operator_of(bool bloch, double k0 = 3.0, double eps_core = 12.0) {
  const Grid2d g{12, 9, 0.1, 0.1, 0, 0};
  Boundaries2d b{{AxisBoundary::Pml{3, 3}}, {AxisBoundary::Pml{2, 2}}, 1e-6, 2};
  // Bloch replaces only the x PML, so y keeps its layers in both forms.
  if (bloch) b.x = {AxisBoundary::Bloch{0.9}};
  std::vector<Complex> eps(g.cells(), 2.0);
  for (std::size_t i = 0; i < g.nx; ++i) eps[4 * g.nx + i] = eps_core;
  System s{assemble(g, false, eps, {}, {}, k0, b), {}};
  for (std::size_t k = 0; k < g.cells(); ++k)
    s.points.push_back({static_cast<double>(k % g.nx), static_cast<double>(k / g.nx), 0.0});
  return s;
}

std::vector<Complex> apply(const System& s, std::span<const Complex> x) {
  std::vector<Complex> y(x.size());
  // Triplets sharing a row and column add up here.
  for (const auto& t : s.triplets) y[t.row] += t.value * x[t.column];
  return y;
}

std::vector<Complex> source(std::size_t n) {
  std::vector<Complex> b(n);
  for (std::size_t k = 0; k < n; ++k) b[k] = {std::sin(0.3 * static_cast<double>(k)), std::cos(0.7 * static_cast<double>(k))};
  return b;
}

double relative_residual(const System& s, std::span<const Complex> x, std::span<const Complex> b) {
  const auto ax = apply(s, x);
  double r = 0, nb = 0;
  for (std::size_t k = 0; k < b.size(); ++k) {
    r += std::norm(ax[k] - b[k]);
    nb += std::norm(b[k]);
  }
  // The 2-norm of A x - b over that of b; the source is never all zero, since its first entry is
  // i.
  return std::sqrt(r / nb);
}

// No note and no analysis, so Direct::make has to analyse the first matrix itself.
Plan plan_of(std::shared_ptr<const backend::DirectSolver> solver) { return Plan{std::nullopt, std::move(solver), nullptr}; }

TEST(Plan, ExplicitChoicesAndTheAutomaticFallback) {
  const backend::automatic::Problem problem{"fdfd2d", 100, true};
  // The name parses but gives no solver, and for_problem passes on exactly the registry's error.
  const auto missing = *backend::Choice::parse("nosuch");
  const auto refused = Plan::for_problem(missing, problem);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), backend::direct(missing).error());

  const auto eigen = Plan::for_problem(*backend::Choice::parse("eigen"), problem);
  ASSERT_TRUE(eigen);
  EXPECT_FALSE(eigen->note);
  EXPECT_EQ(eigen->solver->capabilities().name, "eigen");
  EXPECT_FALSE(eigen->analysis);

  const auto automatic = Plan::for_problem(backend::Choice::automatic(), problem);
  ASSERT_TRUE(automatic);
  // With no benchmark records the automatic choice falls to the own solver and says why.
  EXPECT_EQ(automatic->note, "no benchmark records on this machine");
  EXPECT_EQ(automatic->solver->capabilities().name, "quarnelite");

  // A decision naming an unavailable solver still yields a plan on the own solver, with the
  // registry's error in the note.
  const auto fallback = Plan::for_decision({"nosuch", "it was fastest"});
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->solver->capabilities().name, "quarnelite");
  EXPECT_EQ(*fallback->note,
            "nosuch was chosen and couldn't be had: " + backend::direct(missing).error().message());
  // A name that doesn't even parse falls back the same way, with the parse error in the note.
  const auto unparsed = Plan::for_decision({"Not A Name", "r"});
  ASSERT_TRUE(unparsed);
  EXPECT_EQ(*unparsed->note,
            "Not A Name was chosen and couldn't be had: " + backend::Choice::parse("Not A Name").error().message());
}

// The symmetrized LDL^T path, the general path of the same solver and the
// library LU agree, and each solves A x = b.
TEST(Direct, SymmetricAndGeneralPathsAgree) {
  const System s = operator_of(false);
  const auto b = source(s.points.size());
  const auto own = *backend::direct(backend::Choice::own());
  auto symmetric = Direct::make(s.triplets, s.points, plan_of(own));
  ASSERT_TRUE(symmetric) << symmetric.error().message();
  // Only the symmetric path leaves a scaling; the general and library paths report none.
  ASSERT_TRUE(symmetric->scaling());
  EXPECT_EQ(symmetric->analysis()->form(), Form::Symmetric);
  auto general = Direct::general(s.triplets, s.points, own, std::nullopt, nullptr);
  ASSERT_TRUE(general);
  EXPECT_FALSE(general->scaling());
  auto library = Direct::make(s.triplets, s.points, *Plan::for_problem(*backend::Choice::parse("eigen"), {}));
  ASSERT_TRUE(library);
  EXPECT_FALSE(library->scaling());
  const auto xs = *symmetric->solve(b), xg = *general->solve(b), xl = *library->solve(b);
  EXPECT_LT(relative_residual(s, xs, b), 1e-12);
  EXPECT_LT(relative_residual(s, xg, b), 1e-12);
  // Differences are judged against the largest entry of the general solution.
  double scale = 0;
  for (const auto& v : xg) scale = std::max(scale, std::abs(v));
  for (std::size_t k = 0; k < b.size(); ++k) {
    EXPECT_LT(std::abs(xs[k] - xg[k]), 1e-10 * scale) << k;
    EXPECT_LT(std::abs(xl[k] - xg[k]), 1e-10 * scale) << k;
  }
}

TEST(Direct, BlochPhasesLeaveNoScaling) {
  const System s = operator_of(true);
  auto d = Direct::make(s.triplets, s.points, plan_of(*backend::direct(backend::Choice::own())));
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->scaling());
  EXPECT_EQ(d->analysis()->form(), Form::General);
  const auto b = source(s.points.size());
  EXPECT_LT(relative_residual(s, *d->solve(b), b), 1e-12);
}

TEST(Direct, AlreadySymmetricMatrixHasUnitScaling) {
  // Complex symmetric, not Hermitian: entry (0, 1) equals (1, 0), so the scaling is all ones and
  // the scaled solve gives the factors' own bits.
  const std::vector<backend::Triplet> t{{0, 0, 4.0}, {0, 1, {1, 1}}, {1, 0, {1, 1}}, {1, 1, {3, -1}}};
  const std::vector<backend::Point> p{{0, 0, 0}, {1, 0, 0}};
  auto d = Direct::make(t, p, plan_of(*backend::direct(backend::Choice::own())));
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->scaling());
  EXPECT_EQ(*d->scaling(), std::vector<Complex>(2, 1.0));
  const std::vector<Complex> b{1.0, {0, 2}};
  EXPECT_EQ(*d->solve(b), *d->factors().solve(b));
}

TEST(Direct, ReplacedSymmetricPivotsFallBackAndTheGeneralAnalysisIsKept) {
  const System s = operator_of(false);
  // Every symmetric factorization now claims a replaced pivot, which makes Direct discard it and
  // analyse again in the general form.
  const auto counting = Counting::own(true);
  auto first = Direct::make(s.triplets, s.points, plan_of(counting));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->scaling());
  EXPECT_EQ(first->analysis()->form(), Form::General);
  EXPECT_EQ(counting->analyses, 2);  // the symmetric one, then the general one
  const System next = operator_of(false, 3.5, 11.0);
  // The plan holds the general analysis, so the next system of the same pattern skips the
  // symmetric attempt.
  auto second = Direct::make(next.triplets, next.points, first->plan());
  ASSERT_TRUE(second);
  EXPECT_EQ(counting->analyses, 2);  // straight to the general path, analysis reused
  EXPECT_EQ(second->analysis(), first->analysis());
  const auto b = source(next.points.size());
  EXPECT_LT(relative_residual(next, *second->solve(b), b), 1e-12);
}

TEST(Direct, PlansShareSolverAndAnalysisAcrossASweep) {
  const System s = operator_of(false);
  const auto counting = Counting::own();
  auto first = Direct::make(s.triplets, s.points, Plan{"why", counting, nullptr});
  ASSERT_TRUE(first);
  const Plan p1 = first->plan(), p2 = first->plan();
  EXPECT_EQ(p1.solver, p2.solver);
  EXPECT_EQ(p1.analysis, p2.analysis);
  EXPECT_EQ(p1.analysis, first->analysis());
  EXPECT_EQ(p1.note, "why");
  const System next = operator_of(false, 2.5, 10.0);
  auto second = Direct::make(next.triplets, next.points, p1);
  ASSERT_TRUE(second);
  // Different values, same pattern: the first symmetric analysis is reused and only factorized
  // again.
  EXPECT_TRUE(second->scaling());
  EXPECT_EQ(counting->analyses, 1);
  EXPECT_EQ(second->note(), "why");
}

TEST(Direct, RefusalsAndDeclines) {
  const std::vector<backend::Point> p{{0, 0, 0}, {1, 0, 0}};
  // Column 2 lies outside the two points, so the error is the one Columns::from_triplets gives.
  const std::vector<backend::Triplet> outside{{0, 0, 1.0}, {0, 2, 1.0}, {1, 1, 1.0}};
  const auto own = *backend::direct(backend::Choice::own());
  const auto bad = Direct::make(outside, p, plan_of(own));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), backend::Columns::from_triplets(2, outside).error());

  const System s = operator_of(false);
  // Declining the general form only matters when the symmetric path can't serve.
  const auto declined = Direct::make(s.triplets, s.points, plan_of(Counting::own(false, Form::General)));
  ASSERT_TRUE(declined);  // the symmetric path serves
  const System bloch = operator_of(true);
  const auto refused = Direct::make(bloch.triplets, bloch.points, plan_of(Counting::own(false, Form::General)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid fdfd: the direct solver quarnelite can't factorize the system's matrix");

  // A declined symmetric analysis falls back to the general form.
  const auto counting = Counting::own(false, Form::Symmetric);
  // A null symmetric analysis sends Direct to the general form, two analyses in all.
  const auto fallback = Direct::make(s.triplets, s.points, plan_of(counting));
  ASSERT_TRUE(fallback);
  EXPECT_FALSE(fallback->scaling());
  EXPECT_EQ(counting->analyses, 2);
}

TEST(Direct, ScaledSolveRefusesAWrongLength) {
  const System s = operator_of(false);
  auto d = Direct::make(s.triplets, s.points, plan_of(*backend::direct(backend::Choice::own())));
  ASSERT_TRUE(d && d->scaling());
  // One entry short and one entry long; both fail as check_rhs would.
  const std::vector<Complex> shorter(s.points.size() - 1, 1.0), longer(s.points.size() + 1, 1.0);
  EXPECT_EQ(d->solve(shorter).error(), backend::check_rhs(shorter.size(), s.points.size()).error());
  EXPECT_EQ(d->solve(longer).error(), backend::check_rhs(longer.size(), s.points.size()).error());
}

}  // namespace
}  // namespace quarnelite::fdfd::direct
