/*
 * Compiles a netlist into one linear system A X = B over the waves leaving every instance port,
 * and solves it per wavelength. Compilation numbers the unknowns, pairs connected ports, lays out
 * the entries column by column, maps each entry and excitation to an offset in one flat buffer of
 * instance S-matrices, and plans a fixed-order elimination. A solve evaluates every instance into
 * a per-thread, per-depth Workspace and tries the elimination first. When there is no plan, or the
 * plan gives up, a pivoting sparse LU takes over; its symbolic analysis is built at most once,
 * under the once_flag in analysis_. Both paths refine once and treat a non-finite read-out as
 * singular.
 */
#include "circuit/solve.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "circuit/elimination.hpp"
#include "circuit/sparse_lu.hpp"
#include "error/try.hpp"
#include "numeric/complex.hpp"
#include "panic.hpp"

namespace quarnelite::circuit::solve {
namespace {

// Process-wide and only ever read as a total by symbolic_analyses, so relaxed ordering is enough.
std::atomic<std::size_t> analyses{0};

std::unexpected<error::Error> singular(units::Wavelength w) {
  return error::invalid("circuit", "its system is singular at " + units::message(w) + ": a lossless resonance");
}

// Runs before any assembly, so the library LU never receives counts its 32-bit indices can't hold.
Status fits(std::size_t n, std::span<const Item> items) {
  if (!sparse::LibraryLu::fits(n, items.size()))
    return error::invalid("circuit", fmt::format("can't assemble its system: {} unknowns and {} entries exceed the "
                                                 "sparse library's 32-bit indices",
                                                 n, items.size()));
  return {};
}

// The compressed-column pattern of the items and its symbolic analysis.
Result<std::shared_ptr<const Symbolic>> analyse(std::size_t n, std::span<const Item> items) {
  // The size check comes first, so assemble never sees a system that is too large.
  if (auto ok = fits(n, items); !ok) return std::unexpected(std::move(ok.error()));
  auto sym = std::make_shared<Symbolic>();
  std::vector<sparse::Triplet> triplets;
  triplets.reserve(items.size());
  // Every value is a placeholder 1: only positions matter to the pattern and its ordering.
  for (const Item& it : items) triplets.push_back({it.row, it.column, std::complex<double>(1.0, 0.0)});
  // Where each item's value lands: rows are sorted within each column.
  sym->pattern = sparse::assemble(n, triplets, &sym->slot);
  // Fewer stored values than items means two items landed on one position, and slot could no
  // longer give each item a place of its own.
  if (sym->pattern.values.size() != items.size())
    return error::invalid("circuit", "can't assemble its system: two entries share one position");
  // The column ordering is computed here once; every later numeric factorisation reuses it through
  // Symbolic.
  sym->ordering = sparse::LibraryLu::order(sym->pattern.view());
  // Counted only on success. A failed analysis stays stored in Analysis::symbolic, and every later
  // pivoting solve returns that same error without trying again.
  analyses.fetch_add(1, std::memory_order_relaxed);
  return std::shared_ptr<const Symbolic>(std::move(sym));
}

}  // namespace

// Most solves take the fixed-order elimination: the pivoting solve's
// analysis waits for the first that can't, and serves every later one.
struct Analysis {
  // Guards `symbolic`. Whatever the first call_once stores, a result or an error, is what every
  // later solve sees.
  std::once_flag once;
  Result<std::shared_ptr<const Symbolic>> symbolic;
};

std::size_t symbolic_analyses() noexcept { return analyses.load(std::memory_order_relaxed); }

// compiled reads the netlist by const reference, so the copy is taken only once compilation has
// succeeded.
Result<Circuit> Circuit::compile(const netlist::Netlist& netlist) {
  auto c = compiled(netlist);
  if (c) c->netlist_ = netlist;
  return c;
}

Result<Circuit> Circuit::compile(netlist::Netlist&& netlist) {
  // The netlist is still intact after compiled reads it, so moving it into the circuit afterwards
  // is sound.
  auto c = compiled(netlist);
  if (c) c->netlist_ = std::move(netlist);
  return c;
}

Result<Circuit> Circuit::compiled(const netlist::Netlist& netlist) {
  // Only the first problem is reported.
  if (auto problems = netlist.problems(); !problems.empty()) return std::unexpected(error::Error(problems.front()));
  Circuit c;
  const auto instances = netlist.instances();
  // The order matters. number_unknowns fills offsets_ and owner_, which connect resolves against.
  // connect fills partner_ and external_, which the two layout steps read.
  c.number_unknowns(instances);
  QUARNELITE_RETURN_IF_ERROR(c.connect(netlist));
  c.lay_out_entries(instances);
  c.lay_out_blocks(instances);
  // Starts at 1, so the 0 that marks an empty Workspace never matches a compiled circuit. Copies
  // keep this id.
  static std::atomic<std::uint64_t> circuits{0};
  c.id_ = ++circuits;
  // An empty netlist has nothing to analyse: it compiles to a circuit
  // without ports.
  if (c.unknowns() > 0) {
    // Without unknowns there are also no external ports, so analysis_ stays null and s_matrix_into
    // returns before it would reach solution's panic.
    QUARNELITE_RETURN_IF_ERROR(fits(c.unknowns(), c.entries_));
    c.plan_elimination(instances);
  }
  return c;
}

// offsets_[i] counts the ports before instance i. For instances with 2 and 3 ports: offsets 0 and
// 2, five unknowns, and owner_ holds (0,0), (0,1), (1,0), (1,1), (1,2).
void Circuit::number_unknowns(std::span<const netlist::Instance> instances) {
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const netlist::Instance& inst = instances[i];
    offsets_.push_back(owner_.size());
    parameter_offsets_.push_back(parameters_.size());
    const auto ports = inst.component->ports();
    for (std::size_t p = 0; p < ports.size(); ++p) owner_.emplace_back(i, p);
    const auto params = inst.component->parameters();
    // Only as many parameters are named as the component declares and the instance supplies,
    // whichever is fewer.
    const std::size_t pairs = std::min(params.size(), inst.values.size());
    for (std::size_t k = 0; k < pairs; ++k)
      parameters_.push_back(Parameter{inst.name + "." + params[k].name, params[k].unit, inst.values[k],
                                      params[k].min, params[k].max});
    // All of the instance's values are appended, so values() concatenates them in instance order.
    values_.insert(values_.end(), inst.values.begin(), inst.values.end());
  }
}

Status Circuit::connect(const netlist::Netlist& netlist) {
  // The unknown of an instance port.
  const auto unknown = [&](const netlist::PortRef& port) -> Result<std::size_t> {
    const auto r = netlist.resolve(port);
    if (!r) return std::unexpected(error::Error(r.error()));
    return offsets_[r->first] + r->second;
  };
  // Sized before the loop. Unconnected ports stay nullopt and later get a bare 1 on their
  // diagonal.
  partner_.assign(unknowns(), std::nullopt);
  for (const auto& [a, b] : netlist.connections()) {
    QUARNELITE_ASSIGN_OR_RETURN(const std::size_t ga, unknown(a));
    QUARNELITE_ASSIGN_OR_RETURN(const std::size_t gb, unknown(b));
    // Linked both ways. If a port appears in two connections, the later assignment wins.
    partner_[ga] = gb;
    partner_[gb] = ga;
  }
  // The order of external_ fixes the rows and columns of the circuit's S-matrix. Each exposed port
  // takes the mode of the instance port behind it.
  for (const netlist::Exposed& x : netlist.external()) {
    QUARNELITE_ASSIGN_OR_RETURN(const std::size_t g, unknown(x.port));
    external_.push_back(g);
    const auto [instance, port] = owner_[g];
    ports_.push_back(Port{x.name, netlist::Netlist::port_of(netlist.instances(), instance, port).mode});
  }
  return {};
}

// Column k: the wave x(k) enters partner port p of instance v (offset o), which sends S_v(q, p)
// x(k) into row o+q. For example, k = 1 partnered with port 0 of a 3-port at o = 2 gives a 1 at
// (1,1), then -S(0,0), -S(1,0), -S(2,0) at rows 2 to 4.
void Circuit::lay_out_entries(std::span<const netlist::Instance> instances) {
  // Every column k holds its diagonal exactly once; no position repeats.
  for (std::size_t k = 0; k < unknowns(); ++k) {
    const auto row = static_cast<std::uint32_t>(k);
    if (!partner_[k]) {
      entries_.push_back(Item{row, row, Entry{.one = true}});
      continue;
    }
    const auto [v, p] = owner_[*partner_[k]];
    const std::size_t o = offsets_[v];
    const std::size_t nv = instances[v].component->ports().size();
    // The separate 1 is added only when k lies outside v's own rows. Otherwise the block entry
    // with o+q == k carries it as 1 - S, so the position never repeats.
    if (k < o || k >= o + nv) entries_.push_back(Item{row, row, Entry{.one = true}});
    for (std::size_t q = 0; q < nv; ++q)
      entries_.push_back(Item{static_cast<std::uint32_t>(o + q), row,
                              Entry{.one = false,
                                    .diagonal = o + q == k,
                                    .instance = static_cast<std::uint32_t>(v),
                                    .q = static_cast<std::uint32_t>(q),
                                    .p = static_cast<std::uint32_t>(p)}});
  }
}

// block_start_ is a prefix sum of ports squared: instances with 2 and 3 ports give 0, 4, 13.
void Circuit::lay_out_blocks(std::span<const netlist::Instance> instances) {
  block_start_.push_back(0);
  for (const netlist::Instance& inst : instances) {
    constant_.push_back(inst.component->wavelength_independent());
    const std::size_t nv = inst.component->ports().size();
    block_start_.push_back(block_start_.back() + nv * nv);
  }
  const auto block_index = [&](std::size_t v, std::size_t q, std::size_t p) {
    return block_start_[v] + q * instances[v].component->ports().size() + p;
  };
  source_.reserve(entries_.size());
  for (const Item& it : entries_)
    source_.push_back(it.entry.one ? 0 : block_index(it.entry.instance, it.entry.q, it.entry.p));
  // For external port e exposing port u of instance v, B(o+q, e) = S_v(q, u), stored row-major at
  // (o+q)·E + e.
  for (std::size_t e = 0; e < external_.size(); ++e) {
    const auto [v, u] = owner_[external_[e]];
    for (std::size_t q = 0; q < instances[v].component->ports().size(); ++q)
      excitations_.push_back(Excitation{(offsets_[v] + q) * external_.size() + e, block_index(v, q, u)});
  }
}

// Entries that are `one`, diagonal, uncovered by a short mask, or marked in the mask form the
// elimination's pattern. Every other entry's block offset goes to silent_, and those values must
// evaluate to zero before the plan may be used.
void Circuit::plan_elimination(std::span<const netlist::Instance> instances) {
  analysis_ = std::make_shared<Analysis>();
  std::vector<std::vector<bool>> nonzeros;
  for (const netlist::Instance& inst : instances) nonzeros.push_back(inst.component->nonzeros());
  std::vector<Elimination::Position> positions;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const Item& it = entries_[k];
    const Entry& e = it.entry;
    const std::vector<bool>& mask = nonzeros[e.instance];
    const std::size_t at = e.q * instances[e.instance].component->ports().size() + e.p;
    // `one` is tested first, so the mask read for instance 0 never decides a `one` entry.
    if (e.one || e.diagonal || at >= mask.size() || mask[at]) {
      kept_.push_back(k);
      positions.push_back({it.row, it.column});
    } else {
      silent_.push_back(source_[k]);
    }
  }
  // elimination_ is checked before use in s_matrix_into.
  elimination_ = Elimination::plan(unknowns(), positions);
}

Result<void> Circuit::check_count(std::size_t count) const {
  if (count != parameters_.size())
    return error::invalid("circuit", fmt::format("has {} parameters, got {} values", parameters_.size(), count));
  return {};
}

Status Circuit::evaluate_instance(std::size_t i, std::span<const double> values, units::Wavelength wavelength,
                                  std::span<SMatrix::Value> out) const {
  // Reads netlist_, so this only works after compile has stored the netlist.
  const netlist::Instance& inst = netlist_.instances()[i];
  const std::size_t from = parameter_offsets_[i];
  // Instance i's values are the slice starting at its parameter offset, with the length of its own
  // values.
  if (from + inst.values.size() > values.size()) panic("circuit values shorter than its instances' values");
  const std::size_t ports = inst.component->ports().size();
  const auto size = inst.component->s_matrix_into(values.subspan(from, inst.values.size()), wavelength, out);
  if (!size) return std::unexpected(std::move(size.error()));
  // Components report how many ports they wrote; any other size is refused as a mismatch.
  if (*size != ports)
    return std::unexpected(error::Error(netlist::NetlistError(netlist::SizeMismatch{inst.name, ports, *size})));
  return {};
}

// Allocates one SMatrix per instance; the workspace path avoids this.
Result<std::vector<SMatrix>> Circuit::blocks(std::span<const double> values, units::Wavelength wavelength) const {
  const auto instances = netlist_.instances();
  std::vector<SMatrix> out;
  out.reserve(instances.size());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    SMatrix& s = out.emplace_back(SMatrix::zeros(instances[i].component->ports().size()));
    QUARNELITE_RETURN_IF_ERROR(evaluate_instance(i, values, wavelength, s.values()));
  }
  return out;
}

std::complex<double> Circuit::value(const Item& it, std::span<const SMatrix> blocks) const {
  if (it.entry.one) return {1.0, 0.0};
  const std::complex<double> s = blocks[it.entry.instance](it.entry.q, it.entry.p);
  return it.entry.diagonal ? std::complex<double>(1.0, 0.0) - s : -s;
}

// Always goes through the pivoting LU, because callers want the factors and X, not only S.
Result<Solution> Circuit::solved(std::span<const double> values, units::Wavelength wavelength) const {
  QUARNELITE_RETURN_IF_ERROR(check_count(values.size()));
  QUARNELITE_ASSIGN_OR_RETURN(const auto blocks, this->blocks(values, wavelength));
  return solution(blocks, wavelength);
}

Result<Solution> Circuit::solution(std::span<const SMatrix> blocks, units::Wavelength wavelength) const {
  if (!analysis_) panic("a circuit with external ports has no analysis");
  // The first call on any thread builds the analysis; concurrent callers wait, and later ones
  // reuse it.
  std::call_once(analysis_->once, [&] { analysis_->symbolic = analyse(owner_.size(), entries_); });
  if (!analysis_->symbolic) return std::unexpected(analysis_->symbolic.error());
  const std::shared_ptr<const Symbolic>& symbolic = *analysis_->symbolic;
  const Symbolic& sym = *symbolic;
  const std::size_t n = owner_.size();
  const std::size_t e_count = external_.size();

  Solution sol;
  sol.triplets.reserve(entries_.size());
  std::vector<std::complex<double>> slots(sym.pattern.values.size());
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const Item& it = entries_[k];
    const std::complex<double> v = value(it, blocks);
    // sym.slot maps entry k to its place in the compressed value array; the triplets keep the
    // entries order.
    slots[sym.slot[k]] = v;
    sol.triplets.push_back(Triplet{it.row, it.column, v});
  }

  const sparse::Csc a{n, n, sym.pattern.starts, sym.pattern.row_indices, slots};
  auto lu = sparse::LibraryLu::factor(a, sym.ordering.get());
  if (!lu) return singular(wavelength);
  const auto factor = std::make_shared<const Factorization>(symbolic, std::move(*lu));

  const auto idx = [](std::size_t i) { return static_cast<Eigen::Index>(i); };
  // E right-hand sides, one per external port.
  DenseMatrix b = DenseMatrix::Zero(idx(n), idx(e_count));
  for (std::size_t e = 0; e < e_count; ++e) {
    const auto [v, u] = owner_[external_[e]];
    const SMatrix& s = blocks[v];
    for (std::size_t q = 0; q < s.n(); ++q) b(idx(offsets_[v] + q), idx(e)) = s(q, u);
  }
  DenseMatrix x = factor->solve(b);
  // One step of iterative refinement: R = B - A X from the triplets.
  DenseMatrix r = b;
  for (std::size_t e = 0; e < e_count; ++e) {
    auto rc = r.col(idx(e));
    const auto xc = x.col(idx(e));
    for (const Triplet& t : sol.triplets) rc(t.row) -= t.value * xc(t.column);
  }
  x += factor->solve(r);

  sol.s = SMatrix::from_fn(e_count, [&](std::size_t i, std::size_t e) { return x(idx(external_[i]), idx(e)); });
  // A non-finite read-out is treated like a failed factorisation.
  for (const auto& v : sol.s.values())
    if (!numeric::finite(v)) return singular(wavelength);
  // Eigen's column-major storage gives the x[e·N + k] layout directly.
  sol.x.assign(x.data(), x.data() + x.size());
  sol.factor = factor;
  return sol;
}

// Buffers for one solve per thread and nesting depth: a circuit evaluates
// its instances into the blocks of its own depth, and an instance that is a
// circuit takes the next depth's.
struct Workspace {
  // All instance S-matrices, flattened, with instance i's at block_start_[i].
  std::vector<std::complex<double>> blocks;
  struct {
    std::vector<std::complex<double>> matrix, factors, inverse, x, residual;
  } buffers;
  // The circuit and values of the complete evaluation `blocks` holds; 0:
  // none.
  std::uint64_t circuit = 0;
  std::vector<double> values;
};

namespace {

// RAII claim on the calling thread's next Workspace. A nested circuit, evaluated inside
// evaluate_instance, takes a Lease one depth deeper and so never overwrites its parent's blocks.
class Lease {
 public:
  Lease() {
    // Workspaces persist for the thread's life, so buffers keep their capacity. unique_ptr keeps
    // work_ valid when the vector grows.
    if (depth == workspaces.size()) workspaces.push_back(std::make_unique<Workspace>());
    work_ = workspaces[depth++].get();
  }
  ~Lease() { --depth; }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Workspace& operator*() const noexcept { return *work_; }

 private:
  static thread_local std::vector<std::unique_ptr<Workspace>> workspaces;
  static thread_local std::size_t depth;
  Workspace* work_;
};

thread_local std::vector<std::unique_ptr<Workspace>> Lease::workspaces;
thread_local std::size_t Lease::depth = 0;

}  // namespace

Result<SMatrix> Circuit::solve(std::span<const double> values, units::Wavelength wavelength) const {
  // Allocates E x E, then fills it through the workspace path.
  SMatrix s = SMatrix::zeros(external_.size());
  QUARNELITE_RETURN_IF_ERROR(s_matrix_into(values, wavelength, s.values()));
  return s;
}

Status Circuit::evaluate(std::span<const double> values, units::Wavelength wavelength, Workspace& work) const {
  // Bit for bit: -0 and 0 may give different matrices.
  const bool again = work.circuit == id_ && values.size() == work.values.size() &&
                     (values.empty() || std::memcmp(values.data(), work.values.data(), values.size_bytes()) == 0);
  // Cleared before evaluating, so a failure midway leaves no cache to trust and the next call
  // evaluates every instance.
  work.circuit = 0;
  work.blocks.resize(block_start_.back());
  const std::span<std::complex<double>> blocks = work.blocks;
  const auto instances = netlist_.instances();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    // Only wavelength-independent blocks are kept; every other block is re-evaluated at the new
    // wavelength.
    if (again && constant_[i]) continue;
    const std::span<SMatrix::Value> block = blocks.subspan(block_start_[i], block_start_[i + 1] - block_start_[i]);
    if (auto ok = evaluate_instance(i, values, wavelength, block); !ok) return ok;
  }
  work.circuit = id_;
  work.values.assign(values.begin(), values.end());
  return {};
}

Result<std::size_t> Circuit::s_matrix_into(std::span<const double> values, units::Wavelength wavelength,
                                           std::span<SMatrix::Value> out) const {
  QUARNELITE_RETURN_IF_ERROR(check_count(values.size()));
  const Lease lease;
  Workspace& work = *lease;
  QUARNELITE_RETURN_IF_ERROR(evaluate(values, wavelength, work));
  // Without external ports: a 0 x 0 matrix, nothing solved.
  const std::size_t e_count = external_.size();
  // On a size mismatch nothing is written. The returned count lets the caller detect it, as
  // evaluate_instance does.
  if (e_count == 0 || out.size() != e_count * e_count) return e_count;
  // The elimination runs first; the copies below, and the lazy analysis, happen only when it gives
  // up.
  if (elimination_ && eliminated(work, out)) return e_count;
  // No plan, or a pivot it can't trust: the pivoting LU decides.
  const auto instances = netlist_.instances();
  std::vector<SMatrix> blocks;
  blocks.reserve(instances.size());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    SMatrix& b = blocks.emplace_back(SMatrix::zeros(instances[i].component->ports().size()));
    std::copy_n(work.blocks.begin() + static_cast<std::ptrdiff_t>(block_start_[i]), b.values().size(),
                b.values().begin());
  }
  QUARNELITE_ASSIGN_OR_RETURN(const Solution sol, solution(blocks, wavelength));
  std::copy(sol.s.values().begin(), sol.s.values().end(), out.begin());
  return e_count;
}

bool Circuit::eliminated(Workspace& work, std::span<std::complex<double>> out) const {
  using Value = std::complex<double>;
  const Elimination& plan = *elimination_;
  const std::size_t n = owner_.size();
  const std::size_t e_count = external_.size();
  const auto& blocks = work.blocks;
  auto& [matrix, factors, inverse, x, residual] = work.buffers;
  // Without a branch per value: any bit but the sign set (NaN included).
  std::uint64_t set = 0;
  for (const std::size_t k : silent_)
    set |= (std::bit_cast<std::uint64_t>(blocks[k].real()) | std::bit_cast<std::uint64_t>(blocks[k].imag())) << 1;
  if (set != 0) return false;
  // matrix follows kept_ order, the order of the positions the plan was built from.
  matrix.resize(kept_.size());
  for (std::size_t m = 0; m < kept_.size(); ++m) {
    const std::size_t k = kept_[m];
    const Entry& e = entries_[k].entry;
    if (e.one) {
      matrix[m] = {1.0, 0.0};
      continue;
    }
    // Part by part: a complex temporary here goes through the stack and
    // stalls on every entry.
    const double re = blocks[source_[k]].real(), im = blocks[source_[k]].imag();
    matrix[m] = e.diagonal ? Value(1.0 - re, 0.0 - im) : Value(-re, -im);
  }
  // The plan's slots beyond the kept entries start at zero, ready for the fill-in the
  // factorisation writes.
  factors.assign(plan.slots(), Value{});
  std::copy(matrix.begin(), matrix.end(), factors.begin());
  inverse.resize(n);
  const auto multiplier = plan.factor(factors, inverse);
  // No multiplier means a pivot the plan won't use.
  if (!multiplier) return false;

  // B, n x E row-major: column e excites the instance behind external port e.
  x.assign(n * e_count, Value{});
  for (const Excitation& b : excitations_) x[b.at] = blocks[b.source];
  // Where some pivot was smaller than an entry below it, one step of
  // iterative refinement, as the pivoting path takes.
  const bool refine = *multiplier > 1.0;
  // B is copied before solve overwrites x in place.
  if (refine) residual = x;
  plan.solve(factors, inverse, x, e_count);
  if (refine) {
    // The entries left out are zero: the kept ones make the whole product.
    for (std::size_t m = 0; m < kept_.size(); ++m) {
      const Item& it = entries_[kept_[m]];
      Value* r = residual.data() + it.row * e_count;
      const Value* xc = x.data() + it.column * e_count;
      const double a = matrix[m].real(), b = matrix[m].imag();
      // The textbook product: these values are finite.
      for (std::size_t e = 0; e < e_count; ++e)
        r[e] = {r[e].real() - (a * xc[e].real() - b * xc[e].imag()), r[e].imag() - (a * xc[e].imag() + b * xc[e].real())};
    }
    plan.solve(factors, inverse, residual, e_count);
    // X plus the solved residual correction.
    for (std::size_t k = 0; k < x.size(); ++k) x[k] += residual[k];
  }
  for (std::size_t i = 0; i < e_count; ++i)
    for (std::size_t e = 0; e < e_count; ++e) {
      const Value v = x[external_[i] * e_count + e];
      // Any non-finite value hands the whole solve to the pivoting path, which may then report it
      // as singular.
      if (!numeric::finite(v)) return false;
      out[i * e_count + e] = v;
    }
  return true;
}

Provenance Circuit::provenance() const {
  // Takes the instances' lowest fidelity by operator<. An empty netlist reports Analytic.
  Fidelity lowest = Fidelity::Analytic;
  const auto instances = netlist_.instances();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Fidelity f = instances[i].component->provenance().fidelity;
    if (i == 0 || f < lowest) lowest = f;
  }
  return Provenance{lowest, fmt::format("a circuit of {} instances, solved as one sparse system", instances.size()),
                    std::nullopt, std::nullopt};
}

// An empty netlist counts as reciprocal.
bool Circuit::reciprocal() const {
  for (const netlist::Instance& inst : netlist_.instances())
    if (!inst.component->reciprocal()) return false;
  return true;
}

std::string Circuit::debug() const {
  std::string out = "Circuit { ports: [";
  for (std::size_t i = 0; i < ports_.size(); ++i) out += (i ? ", " : "") + ports_[i].debug();
  out += "], parameters: [";
  for (std::size_t i = 0; i < parameters_.size(); ++i) out += (i ? ", " : "") + parameters_[i].debug();
  out += fmt::format("], instances: [");
  const auto instances = netlist_.instances();
  for (std::size_t i = 0; i < instances.size(); ++i)
    out += (i ? ", \"" : "\"") + instances[i].name + "\": " + instances[i].component->debug();
  return out + fmt::format("], unknowns: {} }}", owner_.size());
}

}  // namespace quarnelite::circuit::solve

namespace quarnelite::circuit::netlist {

// Takes the copying form of compile, so this netlist stays unchanged.
Result<solve::Circuit> Netlist::compile() const { return solve::Circuit::compile(*this); }

}  // namespace quarnelite::circuit::netlist
