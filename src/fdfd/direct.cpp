/*
 * Builds and solves one factorized sparse system, trying a complex-symmetric form before a general
 * one. Plan picks the direct solver, explicitly or automatically with the own solver as fallback,
 * and carries its analysis and stencil. Direct::make scales the matrix to symmetric form when the
 * solver supports it and the pattern pairs. It drops to general_of whenever symmetry can't be
 * used. solve and solve_many wrap the factors' solve in the scaling, and plan hands the shared
 * handles to the next system of the same pattern.
 */
#include "fdfd/direct.hpp"

#include <fmt/format.h>

#include "backend/registry.hpp"
#include "fdfd/krylov/sparse.hpp"
#include "fdfd/krylov/symmetrizing.hpp"
#include "fdfd/stencil.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"

namespace quarnelite::fdfd::direct {

using backend::Form;

namespace {

// Values per chunk of the element-by-element scalings.
constexpr std::size_t kValuesPerChunk = 16384;

// An assembly error passes through unchanged; only a built matrix receives the ordering points.
Result<backend::Matrix> with_points(const Result<backend::Matrix>& matrix, std::span<const backend::Point> points) {
  if (!matrix) return matrix;
  return matrix->with_points(points);
}

}  // namespace

Result<Plan> Plan::for_problem(const backend::Choice& choice, const backend::automatic::Problem& problem) {
  if (choice.kind() != backend::Choice::Kind::Auto) {
    auto solver = backend::direct(choice);
    if (!solver) return std::unexpected(solver.error());
    return Plan{std::nullopt, std::move(*solver), nullptr};
  }
  return for_decision(backend::automatic::decide(problem));
}

Result<Plan> Plan::for_decision(const backend::automatic::Decision& decision) {
  const auto parsed = backend::Choice::parse(decision.backend);
  // A name that fails to parse and a solver that can't be had end in the same fallback below, with
  // that failure's message in the note.
  auto solver = parsed ? backend::direct(*parsed) : std::unexpected(parsed.error());
  if (solver) return Plan{decision.reason, std::move(*solver), nullptr};
  auto own = backend::direct(backend::Choice::own());
  if (!own) return std::unexpected(own.error());
  return Plan{fmt::format("{} was chosen and couldn't be had: {}", decision.backend, solver.error().message()),
              std::move(*own), nullptr};
}

Result<Direct> Direct::make(std::span<const backend::Triplet> triplets, std::span<const backend::Point> positions,
                            Plan plan) {
  const std::size_t n = positions.size();
  const bool general_analysis = plan.analysis && plan.analysis->form() == Form::General;
  bool outside = false;
  // Any triplet whose row or column is >= n sends the whole system to the general assembly, so the
  // symmetric Sparse::make here only sees entries inside n x n.
  for (const auto& t : triplets) outside = outside || t.row >= n || t.column >= n;
  // An entry outside the matrix is reported by the general assembly.
  if (!plan.solver->capabilities().symmetric() || general_analysis || outside) {
    auto columns = backend::Columns::from_triplets(n, triplets);
    if (!columns) return std::unexpected(columns.error());
    // The plan's analysis is passed on only if it is general. One of the symmetric form isn't used
    // here, and general_of analyses afresh.
    auto d = pool::unstopped(general_of(columns->matrix(Form::General), positions, plan.solver, plan.note,
                                        general_analysis ? plan.analysis : nullptr, pool::never_stop()));
    if (d) d->stencil_ = std::move(plan.stencil);
    return d;
  }
  const auto a = krylov::Sparse::make(n, triplets);
  // A pattern that isn't structurally symmetric gets no pairing; the null pointer then sends the
  // rows-based make down its general path.
  const auto pairing = krylov::Pairing::of(n, a.row_starts(), a.cols());
  return pool::unstopped(make(Rows{n, a.row_starts(), a.cols(), a.values(), pairing ? &*pairing : nullptr},
                              positions, std::move(plan), pool::never_stop()));
}

Result<std::optional<Direct>> Direct::make(const Rows& rows, std::span<const backend::Point> positions, Plan plan,
                                           const std::function<bool()>& stop) {
  const std::size_t n = rows.n;
  const bool general_analysis = plan.analysis && plan.analysis->form() == Form::General;
  const auto general_path = [&]() -> Result<std::optional<Direct>> {
    if (stop()) return std::nullopt;
    // The general form takes compressed columns: the rows' transpose, each
    // column's rows ascending as the rows are walked in order.
    std::vector<std::size_t> starts(n + 1, 0), row_indices(rows.columns.size());
    std::vector<Complex> values(rows.columns.size());
    // Counts each column's entries into starts[column+1], then prefix-sums. Example n = 3, columns
    // {0, 2, 0}: counts [0, 2, 0, 1] become starts [0, 2, 2, 3].
    for (std::size_t column : rows.columns) ++starts[column + 1];
    for (std::size_t j = 0; j < n; ++j) starts[j + 1] += starts[j];
    // next[c] is column c's next free slot. Rows are walked in ascending order, so each column's
    // row indices come out ascending.
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = rows.starts[i]; k < rows.starts[i + 1]; ++k) {
        const std::size_t p = next[rows.columns[k]]++;
        row_indices[p] = i;
        values[p] = rows.values[k];
      }
    auto d = general_of(backend::Matrix::make(n, starts, row_indices, values, Form::General), positions, plan.solver,
                        plan.note, general_analysis ? plan.analysis : nullptr, stop);
    if (d && *d) (*d)->stencil_ = plan.stencil;
    return d;
  };
  // The symmetric form needs all three: a solver that offers it, no general analysis in the plan,
  // and a pairing for the pattern.
  if (!plan.solver->capabilities().symmetric() || general_analysis || !rows.pairing) return general_path();
  auto symmetric = krylov::symmetrize(*rows.pairing, rows.starts, rows.columns, rows.values);
  // The values admit no symmetrizing scaling, so the general form is tried instead.
  if (!symmetric) return general_path();

  // B's pattern and values are exactly symmetric and its rows list their
  // columns in increasing order, so its compressed rows are its compressed
  // columns.
  auto matrix = with_points(backend::Matrix::make(n, rows.starts, rows.columns, symmetric->values, Form::Symmetric),
                            positions);
  if (!matrix) return std::unexpected(matrix.error());
  // An analysis carried in the plan skips analyse. A fresh analysis that the solver declines (an
  // empty result) falls back to the general form rather than failing.
  auto analysis = plan.analysis;
  if (!analysis) {
    if (stop()) return std::nullopt;
    auto made = plan.solver->analyse(*matrix);
    if (!made) return std::unexpected(made.error());
    if (!*made) return general_path();
    analysis = std::move(*made);
  }
  if (stop()) return std::nullopt;
  auto factors = analysis->factorize(*matrix);
  if (!factors) return std::unexpected(factors.error());
  // Replaced pivots make the symmetric factors unreliable: the general form
  // pivots where LDL^T can't.
  if ((*factors)->report().replaced_pivots > 0) return general_path();
  Direct d;
  d.note_ = std::move(plan.note);
  // The scaling d is kept so that solve can form D b and recover x from y.
  d.scaling_ = std::move(symmetric->scale);
  d.solver_ = std::move(plan.solver);
  d.analysis_ = std::move(analysis);
  d.factors_ = std::move(*factors);
  d.stencil_ = std::move(plan.stencil);
  return d;
}

Result<Direct> Direct::general(std::span<const backend::Triplet> triplets, std::span<const backend::Point> positions,
                               std::shared_ptr<const backend::DirectSolver> solver, std::optional<std::string> note,
                               std::shared_ptr<const backend::Analysis> analysis) {
  auto columns = backend::Columns::from_triplets(positions.size(), triplets);
  if (!columns) return std::unexpected(columns.error());
  return pool::unstopped(general_of(columns->matrix(Form::General), positions, std::move(solver), std::move(note),
                                    std::move(analysis), pool::never_stop()));
}

Result<std::optional<Direct>> Direct::general_of(const Result<backend::Matrix>& columns,
                                                 std::span<const backend::Point> positions,
                                                 std::shared_ptr<const backend::DirectSolver> solver,
                                                 std::optional<std::string> note,
                                                 std::shared_ptr<const backend::Analysis> analysis,
                                                 const std::function<bool()>& stop) {
  auto matrix = with_points(columns, positions);
  if (!matrix) return std::unexpected(matrix.error());
  // Only a missing analysis is made here, with stop polled after it and before the numeric
  // factorization; a declined matrix is an error, as there is no further fallback.
  if (!analysis) {
    auto made = solver->analyse(*matrix);
    if (!made) return std::unexpected(made.error());
    if (!*made)
      return error::invalid("fdfd", fmt::format("the direct solver {} can't factorize the system's matrix",
                                                solver->capabilities().name));
    analysis = std::move(*made);
    if (stop()) return std::nullopt;
  }
  auto factors = analysis->factorize(*matrix);
  if (!factors) return std::unexpected(factors.error());
  Direct d;
  d.note_ = std::move(note);
  d.solver_ = std::move(solver);
  d.analysis_ = std::move(analysis);
  d.factors_ = std::move(*factors);
  return d;
}

Result<std::vector<Complex>> Direct::solve(std::span<const Complex> b) const {
  if (!scaling_) return factors_->solve(b);
  const std::vector<Complex>& d = *scaling_;
  // A right-hand side of another length is refused as the unscaled solve
  // refuses it, never cut to the shorter of the two.
  if (auto ok = backend::check_rhs(b.size(), d.size()); !ok) return std::unexpected(ok.error());
  // Scales b by d, solves B y = D b, then divides by d to give x. The length check on y keeps the
  // division within d.
  std::vector<Complex> c(b.size());
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = d[i] * b[i];
  auto y = factors_->solve(c);
  if (!y) return y;
  expect(y->size() == d.size(), "the factors solved into a vector of another length");
  for (std::size_t i = 0; i < y->size(); ++i) (*y)[i] = (*y)[i] / d[i];
  return y;
}

Result<pool::ComplexBuffer> Direct::solve_many(std::span<const Complex> b, std::size_t count) const {
  // Unscaled systems and empty blocks go straight to the factors.
  if (!scaling_ || count == 0) return factors_->solve_many(b, count);
  expect(b.size() % count == 0, "a block of right-hand sides of unequal lengths");
  const std::vector<Complex>& d = *scaling_;
  // Column-major block: entry i of column col sits at col n + i. Example n = 3, count = 2: column
  // 1 starts at index 3.
  const std::size_t n = b.size() / count;
  if (auto ok = backend::check_rhs(n, d.size()); !ok) return std::unexpected(ok.error());
  // Element by element, each value alone: the chunks may fall anywhere.
  pool::ComplexBuffer c(b.size());
  // Chunks split the row range 0 .. n, and each chunk scales those rows in every column.
  pool::for_chunks(n, kValuesPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t col = 0; col < count; ++col)
      for (std::size_t i = first; i < last; ++i) c[col * n + i] = d[i] * b[col * n + i];
  });
  auto y = factors_->solve_many(c, count);
  if (!y) return y;
  expect(y->size() == b.size(), "the factors solved into a block of another size");
  pool::for_chunks(n, kValuesPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t col = 0; col < count; ++col)
      for (std::size_t i = first; i < last; ++i) (*y)[col * n + i] = (*y)[col * n + i] / d[i];
  });
  return y;
}

// The note is copied and each handle gains a shared reference. No scaling is carried, as the next
// system derives its own from its values.
Plan Direct::plan() const { return Plan{note_, solver_, analysis_, stencil_}; }

}  // namespace quarnelite::fdfd::direct
