#pragma once
// One factorized sparse system of the frequency-domain solver, and the plan
// that carries the chosen direct solver and its symbolic analysis from one
// system to the next of the same pattern (the wavelengths of a sweep), so
// that the analysis is done once per sweep.
#include <complex>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/automatic.hpp"
#include "backend/choice.hpp"
#include "backend/matrix.hpp"
#include "backend/solver.hpp"
#include "error/error.hpp"

namespace quarnelite::fdfd {
class Stencil;
namespace krylov {
struct Pairing;
}
}  // namespace quarnelite::fdfd

namespace quarnelite::fdfd::direct {

using Complex = std::complex<double>;

// Which solver serves a problem, and the analysis to reuse once there is one.
// Handles are shared (atomically counted) by every plan and Direct made from
// them.
struct Plan {
  std::optional<std::string> note;  // why this solver: the decision's reason or the fallback; none when chosen
  std::shared_ptr<const backend::DirectSolver> solver;
  std::shared_ptr<const backend::Analysis> analysis;  // null in a fresh plan
  // The two-dimensional operator's stencil, carried from one wavelength to
  // the next so that later systems are assembled as values only; null in a
  // fresh plan. Only the solver of fdfd reads it.
  std::shared_ptr<const Stencil> stencil{};

  // An explicit choice: the registered solver (its error unchanged), no note.
  // Auto: the automatic decision for `problem`, then `for_decision`.
  static Result<Plan> for_problem(const backend::Choice& choice, const backend::automatic::Problem& problem);
  // The decided solver with the decision's reason as note; when its name
  // doesn't parse or the solver can't be had (error e), the own solver with
  // the note "{name} was chosen and couldn't be had: {e}" (or the own
  // solver's error).
  static Result<Plan> for_decision(const backend::automatic::Decision& decision);
};

// An n x n system held in compressed rows: row i's entries at starts[i] ..
// starts[i+1]-1 of `columns` and `values`, columns strictly ascending, with
// the pairing of this pattern when it is structurally symmetric (else null:
// no symmetrizing scaling exists). Borrowed for the call.
struct Rows {
  std::size_t n = 0;
  std::span<const std::size_t> starts, columns;
  std::span<const Complex> values;
  const krylov::Pairing* pairing = nullptr;
};

class Direct {
 public:
  // The n x n system of `triplets` (n = positions.size(); repeated positions
  // add up), one point per unknown for the solver's ordering. Tries first
  // the exactly complex-symmetric form (Sparse::symmetrized's scaling d) when
  // the solver offers it and the plan holds no general analysis, and falls
  // back to `general` when there is no scaling, when the solver declines the
  // matrix, or when the symmetric factors replaced a pivot; errors of the
  // symmetric analysis or factorization are returned, not retried. A plan's
  // analysis of the matching form is reused, not redone. A triplet outside
  // n x n: "can't assemble the matrix: ..." (invalid "backend").
  static Result<Direct> make(std::span<const backend::Triplet> triplets, std::span<const backend::Point> positions,
                             Plan plan);
  // The same on a system already compressed (rows.n == positions.size(), or
  // the "{} positions for {} unknowns" error): no sort, no triplets. The
  // symmetrizing scaling is found on the rows' pairing and the general form
  // is the rows' transpose, with the same results as `make` on triplets that
  // compress to these rows. `stop` (pool/stop.hpp) is polled before each
  // analysis, between an analysis and its numeric factors, and before the
  // general form is tried after the symmetric one: nothing when it stops.
  // A single analysis or numeric factorization runs whole.
  static Result<std::optional<Direct>> make(const Rows& rows, std::span<const backend::Point> positions, Plan plan,
                                            const std::function<bool()>& stop);

  // The general form only, on `analysis` when given (it must be general).
  // Errors: the assembly's and the solver's; a solver that declines the
  // matrix: invalid "fdfd", "the direct solver {name} can't factorize the
  // system's matrix".
  static Result<Direct> general(std::span<const backend::Triplet> triplets, std::span<const backend::Point> positions,
                                std::shared_ptr<const backend::DirectSolver> solver, std::optional<std::string> note,
                                std::shared_ptr<const backend::Analysis> analysis);

  // x with A x = b; with a scaling d, B y = D b, x = D^-1 y. b must have n
  // values (backend::check_rhs's error otherwise). Safe to call concurrently.
  Result<std::vector<Complex>> solve(std::span<const Complex> b) const;
  // `count` right-hand sides side by side (column-major, n values each): in
  // one pass over the factors where the solver can; column c is `solve` of
  // column c, bit for bit. count divides b.size() (panics otherwise).
  Result<pool::ComplexBuffer> solve_many(std::span<const Complex> b, std::size_t count) const;

  // A plan for the next system of this pattern: the note copied, the same
  // solver, this analysis and the plan's stencil shared. Safe to call
  // concurrently.
  Plan plan() const;

  const std::optional<std::string>& note() const { return note_; }
  const std::optional<std::vector<Complex>>& scaling() const { return scaling_; }
  const std::shared_ptr<const backend::DirectSolver>& solver() const { return solver_; }
  const std::shared_ptr<const backend::Analysis>& analysis() const { return analysis_; }
  const backend::Factorization& factors() const { return *factors_; }

 private:
  Direct() = default;
  // The general form of `matrix` (built by the caller, its arrays alive for
  // the call), on `analysis` when given; `stop` as in `make`.
  static Result<std::optional<Direct>> general_of(const Result<backend::Matrix>& matrix,
                                                  std::span<const backend::Point> positions,
                                                  std::shared_ptr<const backend::DirectSolver> solver,
                                                  std::optional<std::string> note,
                                                  std::shared_ptr<const backend::Analysis> analysis,
                                                  const std::function<bool()>& stop);

  std::optional<std::string> note_;
  std::optional<std::vector<Complex>> scaling_;
  std::shared_ptr<const backend::DirectSolver> solver_;
  std::shared_ptr<const backend::Analysis> analysis_;
  std::unique_ptr<backend::Factorization> factors_;
  std::shared_ptr<const Stencil> stencil_;
};

}  // namespace quarnelite::fdfd::direct
