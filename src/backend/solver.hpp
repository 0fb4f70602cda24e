#pragma once
// The three interfaces of a direct solver (solver -> analysis -> factors)
// and the records they report.
#include <array>
#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/matrix.hpp"
#include "error/error.hpp"
#include "pool/buffer.hpp"

namespace quarnelite::backend {

// How a solver uses threads.
struct Threading {
  enum class Kind { Unstated, Pool, Described };
  Kind kind = Kind::Unstated;
  std::string text;  // the description of Described
  static Threading pool() { return {Kind::Pool, {}}; }
  static Threading described(std::string text) { return {Kind::Described, std::move(text)}; }
  bool operator==(const Threading&) const = default;
};

// What a solver says about itself.
struct Capabilities {
  std::string name;
  std::string version;
  std::string licence;
  Threading threading;
  // Four yes/no flags in a fixed order; the second says that the solver's
  // analysis takes Form::Symmetric matrices.
  std::array<bool, 4> flags{true, false, false, false};

  // Threading Unstated, flags (yes, no, no, no).
  static Capabilities make(std::string name, std::string version, std::string licence) {
    return Capabilities{std::move(name), std::move(version), std::move(licence), {}, {true, false, false, false}};
  }
  bool symmetric() const { return flags[1]; }
  bool operator==(const Capabilities&) const = default;
};

// The figures of one factorization.
struct Report {
  std::optional<std::size_t> factor_entries;
  std::optional<std::size_t> second_count;  // set by neither registered solver
  std::size_t replaced_pivots = 0;
  double analysis_seconds = 0.0;
  double factorization_seconds = 0.0;
  bool operator==(const Report&) const = default;
};

// The check every Factorization's solves make first: "a right-hand side of
// {length} for a matrix of {n} unknowns" unless length == n.
Status check_rhs(std::size_t length, std::size_t n);

// Owned factors of one matrix; used by one holder at a time, solves do not
// change it.
class Factorization {
 public:
  virtual ~Factorization() = default;
  // x with A x = rhs; rhs must have n elements.
  virtual Result<std::vector<Complex>> solve(std::span<const Complex> rhs) const = 0;
  // x with A^T x = rhs (plain transpose, no conjugation).
  virtual Result<std::vector<Complex>> solve_transpose(std::span<const Complex> rhs) const = 0;
  // X with A X = B for `count` right-hand sides side by side in rhs
  // (column-major, rhs.size() / count values each; count divides rhs.size(),
  // else a panic). Column c is what `solve` gives for column c, bit for bit,
  // and the first column's error is `solve`'s. This default solves the
  // columns one after another; a solver may read its factors once for all.
  virtual Result<pool::ComplexBuffer> solve_many(std::span<const Complex> rhs, std::size_t count) const;
  virtual Report report() const = 0;
};

// A symbolic analysis, shared by reference counting; safe to use from several
// threads at once.
class Analysis {
 public:
  virtual ~Analysis() = default;
  // The form this analysis factorizes.
  virtual Form form() const = 0;
  // Numeric factors of a matrix of the analysed size and pattern; may be
  // called any number of times, from any thread.
  virtual Result<std::unique_ptr<Factorization>> factorize(const Matrix& matrix) const = 0;
};

// A registered direct solver; shared and thread-safe.
class DirectSolver {
 public:
  virtual ~DirectSolver() = default;
  // A fresh record each call.
  virtual Capabilities capabilities() const = 0;
  // The symbolic analysis of the matrix's pattern. A null pointer (not an
  // error) means that this solver declines this matrix in this form.
  virtual Result<std::shared_ptr<const Analysis>> analyse(const Matrix& matrix) const = 0;
};

}  // namespace quarnelite::backend
