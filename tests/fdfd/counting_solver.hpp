/*
 * Forwards every call to the wrapped solver, with two test hooks in analyse: a matrix of the
 * declined form gets an empty analysis, and a symmetric matrix's analysis is wrapped so that each
 * factorization it makes solves as the inner one does but reports one replaced pivot. The count
 * rises on every analyse call, declined ones included.
 */
#pragma once
// Test double: a direct solver that forwards to a registered one, counts its
// analyses and can make every complex-symmetric factorization report a
// replaced pivot or decline matrices of one form.
#include <atomic>
#include <memory>
#include <optional>

#include "backend/registry.hpp"
#include "backend/solver.hpp"

namespace quarnelite::fdfd::testing {

class Counting final : public backend::DirectSolver {
 public:
  explicit Counting(std::shared_ptr<const backend::DirectSolver> inner, bool spoil_symmetric = false,
                    std::optional<backend::Form> decline = std::nullopt)
      : inner_(std::move(inner)), spoil_symmetric_(spoil_symmetric), decline_(decline) {}

  static std::shared_ptr<Counting> own(bool spoil_symmetric = false,
                                       std::optional<backend::Form> decline = std::nullopt) {
    // Wraps the solver that backend::direct gives for Choice::own(), dereferencing that result, so
    // the own solver must be registered.
    return std::make_shared<Counting>(*backend::direct(backend::Choice::own()), spoil_symmetric, decline);
  }

  backend::Capabilities capabilities() const override { return inner_->capabilities(); }

  Result<std::shared_ptr<const backend::Analysis>> analyse(const backend::Matrix& matrix) const override {
    ++analyses;
    // The decline is a successful result holding a null pointer, not an error.
    if (decline_ && matrix.form() == *decline_) return std::shared_ptr<const backend::Analysis>();
    auto a = inner_->analyse(matrix);
    // Errors, null analyses and every non-symmetric form pass through untouched; only a real
    // symmetric analysis is wrapped, and only when spoiling is on.
    if (!a || !*a || !spoil_symmetric_ || matrix.form() != backend::Form::Symmetric) return a;
    return std::shared_ptr<const backend::Analysis>(std::make_shared<Spoiled>(std::move(*a)));
  }

  // Mutable and atomic so the const analyse can count, including when called from several threads.
  mutable std::atomic<int> analyses{0};

 private:
  // Factors whose report claims one replaced pivot.
  struct SpoiledFactors final : backend::Factorization {
    std::unique_ptr<backend::Factorization> inner;
    explicit SpoiledFactors(std::unique_ptr<backend::Factorization> f) : inner(std::move(f)) {}
    Result<std::vector<backend::Complex>> solve(std::span<const backend::Complex> b) const override {
      return inner->solve(b);
    }
    Result<std::vector<backend::Complex>> solve_transpose(std::span<const backend::Complex> b) const override {
      return inner->solve_transpose(b);
    }
    backend::Report report() const override {
      auto r = inner->report();
      // Only the pivot count is overwritten; the rest of the inner report is kept.
      r.replaced_pivots = 1;
      return r;
    }
  };
  struct Spoiled final : backend::Analysis {
    std::shared_ptr<const backend::Analysis> inner;
    explicit Spoiled(std::shared_ptr<const backend::Analysis> a) : inner(std::move(a)) {}
    backend::Form form() const override { return inner->form(); }
    Result<std::unique_ptr<backend::Factorization>> factorize(const backend::Matrix& m) const override {
      auto f = inner->factorize(m);
      if (!f) return f;
      return std::unique_ptr<backend::Factorization>(std::make_unique<SpoiledFactors>(std::move(*f)));
    }
  };

  std::shared_ptr<const backend::DirectSolver> inner_;
  bool spoil_symmetric_;
  std::optional<backend::Form> decline_;
};

}  // namespace quarnelite::fdfd::testing
