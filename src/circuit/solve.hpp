#pragma once
// A compiled circuit: one sparse linear system for the whole netlist, its
// pattern analysed once and reused at every wavelength and by every thread.
//
// Unknown x(k) is the wave leaving instance port k (ports numbered in
// instance order, then port order). A wave leaving k enters its partner j =
// port p of instance v, which sends S_v(q, p) x(k) out of each port q:
//   A X = B,  A = I - (blocks),  B(o_v + q, e) = S_v(q, u) for the external
//   port e exposing port u of instance v,
// and the circuit's S(i, e) = X(external[i], e).
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "circuit/component.hpp"
#include "circuit/netlist.hpp"
#include "sparse/assembly.hpp"

namespace quarnelite::circuit::solve {

// What one matrix element holds: 1 (`one`), or -S_v(q, p) of instance v,
// plus 1 when the element lies on the diagonal.
struct Entry {
  bool one = false;
  bool diagonal = false;
  std::uint32_t instance = 0;
  std::uint32_t q = 0;
  std::uint32_t p = 0;
};

struct Item {
  std::uint32_t row;
  std::uint32_t column;
  Entry entry;
};

using Triplet = sparse::Triplet;

// The pattern's symbolic LU analysis, shared by reference counting (opaque).
class Symbolic;
// A numeric LU factorisation made with a shared analysis (opaque).
class Factorization;
// A fixed-order elimination of the pattern (opaque).
class Elimination;
// The pattern's analysis, made when first needed (opaque).
struct Analysis;
// The buffers of one solve on one thread (opaque).
struct Workspace;

// The solution at one wavelength.
struct Solution {
  std::vector<Triplet> triplets;                 // A, in `entries` order
  std::shared_ptr<const Factorization> factor;   // LU of A
  std::vector<std::complex<double>> x;           // N x E, column-major: x[e * N + k]
  SMatrix s;                                     // E x E
};

// How many symbolic analyses this process has computed: a circuit analyses
// its pattern on the first pivoting solve it needs, once for all threads and
// copies; for tests of reuse.
std::size_t symbolic_analyses() noexcept;

class Circuit final : public Component {
 public:
  // Use Netlist::compile; the second form takes the netlist over instead of
  // copying it.
  static Result<Circuit> compile(const netlist::Netlist& netlist);
  static Result<Circuit> compile(netlist::Netlist&& netlist);

  std::string debug() const override;
  std::string_view kind() const override { return "circuit"; }
  std::span<const Port> ports() const override { return ports_; }
  std::span<const Parameter> parameters() const override { return parameters_; }
  // `solve`.
  Result<SMatrix> s_matrix(std::span<const double> values, units::Wavelength wavelength) const override {
    return solve(values, wavelength);
  }
  // `solve` into `out`: the instances are evaluated into per-thread buffers
  // (one set per nesting depth, so a circuit inside a circuit keeps its own)
  // and nothing is allocated once they have grown.
  Result<std::size_t> s_matrix_into(std::span<const double> values, units::Wavelength wavelength,
                                    std::span<SMatrix::Value> out) const override;
  Provenance provenance() const override;
  bool reciprocal() const override;
  // Always present: the adjoint gradient (`jacobian`'s second part).
  Result<std::optional<std::vector<SMatrix>>> derivatives(std::span<const double> values,
                                                          units::Wavelength wavelength) const override;

  // The S-matrix and dS/dθ for every circuit parameter, from one forward
  // solve and one transposed solve on the same factors:
  //   dS(d, c) = sum_ab Λ(o + a, d) dS_inst(a, b) W(o + b, c),  A^T Λ = R.
  // Without external ports: 0 x 0 matrices, nothing solved.
  Result<std::pair<SMatrix, std::vector<SMatrix>>> jacobian(std::span<const double> values,
                                                            units::Wavelength wavelength) const;
  // The wave arriving at every instance port (N x E, column-major) for the
  // outgoing waves X of a solve: X at the partner, plus the unit excitation.
  std::vector<std::complex<double>> incoming(std::span<const std::complex<double>> x) const;

  // One value per circuit parameter ("invalid circuit: has {} parameters,
  // got {} values"); instance errors pass through; a failed factorisation or
  // a non-finite read-out gives "its system is singular at {} um: a lossless
  // resonance". Without external ports, a 0 x 0 matrix (instances are still
  // evaluated, nothing is factorised).
  Result<SMatrix> solve(std::span<const double> values, units::Wavelength wavelength) const;
  Result<SMatrix> s_matrix_with(std::span<const double> values, units::Wavelength wavelength) const {
    return solve(values, wavelength);
  }
  // The full solution; needs at least one external port.
  Result<Solution> solved(std::span<const double> values, units::Wavelength wavelength) const;
  // Each instance's S-matrix at these circuit values, in instance order.
  Result<std::vector<SMatrix>> blocks(std::span<const double> values, units::Wavelength wavelength) const;

  const netlist::Netlist& netlist() const noexcept { return netlist_; }
  std::span<const std::size_t> offsets() const noexcept { return offsets_; }
  std::span<const std::size_t> parameter_offsets() const noexcept { return parameter_offsets_; }
  std::span<const std::pair<std::size_t, std::size_t>> owner() const noexcept { return owner_; }
  std::span<const std::optional<std::size_t>> partner() const noexcept { return partner_; }
  std::span<const std::size_t> external() const noexcept { return external_; }
  // The instances' values at compile time, concatenated.
  std::span<const double> values() const noexcept { return values_; }
  std::span<const Item> entries() const noexcept { return entries_; }
  std::size_t unknowns() const noexcept { return owner_.size(); }

 private:
  Circuit() = default;
  // Everything but the netlist's copy.
  static Result<Circuit> compiled(const netlist::Netlist& netlist);
  // The steps of `compiled`: the unknowns (one per instance port) and the
  // circuit parameters in instance order; the connections' partners and the
  // external ports; the system's entries column by column; where each entry
  // and each excitation reads its instance's S-matrix; the elimination plan.
  void number_unknowns(std::span<const netlist::Instance> instances);
  Status connect(const netlist::Netlist& netlist);
  void lay_out_entries(std::span<const netlist::Instance> instances);
  void lay_out_blocks(std::span<const netlist::Instance> instances);
  void plan_elimination(std::span<const netlist::Instance> instances);
  Result<void> check_count(std::size_t count) const;
  // Instance i's S-matrix at these circuit values into `out` (its ports
  // squared values, row-major); instance errors and a matrix of the wrong
  // size refused.
  Status evaluate_instance(std::size_t i, std::span<const double> values, units::Wavelength wavelength,
                           std::span<SMatrix::Value> out) const;
  std::complex<double> value(const Item& it, std::span<const SMatrix> blocks) const;
  Result<Solution> solution(std::span<const SMatrix> blocks, units::Wavelength wavelength) const;
  // Every instance's S-matrix into the workspace's blocks, instance i's
  // row-major at block_start_[i]; instance errors and a matrix of the wrong
  // size refused. Wavelength-independent instances are kept when the
  // blocks hold this circuit's last evaluation at the same values.
  Status evaluate(std::span<const double> values, units::Wavelength wavelength, Workspace& work) const;
  // S into `out` (E x E) by the fixed-order elimination from the evaluated
  // blocks; false when a pivot is too small or the result isn't finite (the
  // pivoting solve then decides).
  bool eliminated(Workspace& work, std::span<std::complex<double>> out) const;

  netlist::Netlist netlist_;
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> parameter_offsets_;
  std::vector<std::pair<std::size_t, std::size_t>> owner_;
  std::vector<std::optional<std::size_t>> partner_;
  std::vector<std::size_t> external_;
  std::vector<Port> ports_;
  std::vector<Parameter> parameters_;
  std::vector<double> values_;
  std::vector<Item> entries_;
  // Instance i's S-matrix in the evaluated blocks starts at block_start_[i]
  // (one more: the total); entries_[k] reads the block value at source_[k]
  // (unused for `one`); the right-hand side B (n x E, row-major) takes at
  // each excitation's place its block value.
  std::vector<std::size_t> block_start_;
  std::vector<std::size_t> source_;
  struct Excitation {
    std::size_t at;
    std::size_t source;
  };
  std::vector<Excitation> excitations_;
  // The elimination's pattern: the entries_ (by index) that the instances
  // may fill, every diagonal among them; the block values left out must be
  // zero at each evaluation.
  std::vector<std::size_t> kept_;
  std::vector<std::size_t> silent_;
  // Per instance: its S-matrix doesn't depend on the wavelength.
  std::vector<bool> constant_;
  // Names this compiled circuit (and its copies) in the workspaces.
  std::uint64_t id_ = 0;
  std::shared_ptr<Analysis> analysis_;
  std::shared_ptr<const Elimination> elimination_;
};

}  // namespace quarnelite::circuit::solve
