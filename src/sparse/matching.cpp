#include "sparse/matching.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>

#include "panic.hpp"

namespace quarnelite::sparse::matching {
namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A key whose unsigned order is the IEEE 754 total order of the double.
std::uint64_t total_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

struct Cost {
  std::size_t row;
  double cost;
};

// Column maxima a_j and the costs ln a_j - ln|a_ij| of the nonzero entries,
// flattened column by column.
struct Costs {
  std::vector<double> maxima;
  std::vector<std::size_t> starts;
  std::vector<Cost> entries;

  // The cost of the matched pair (i, j).
  double of(std::size_t i, std::size_t j) const {
    for (std::size_t p = starts[j]; p < starts[j + 1]; ++p) {
      if (entries[p].row == i) return entries[p].cost;
    }
    panic("a matched pair is in its column's cost list");
  }
};

Result<Costs> costs_of(std::size_t n, std::span<const Column> columns) {
  Costs c;
  c.maxima.resize(n);
  c.starts.assign(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) {
    double a = 0.0;
    for (const auto& [i, value] : columns[j]) {
      const double m = std::hypot(value.real(), value.imag());
      if (m > a) a = m;  // NaN never wins
    }
    if (a == 0.0 || std::isinf(a)) return error::invalid("the matching", fmt::format("column {} has no finite nonzero", j));
    c.maxima[j] = a;
    const double log_a = std::log(a);
    for (const auto& [i, value] : columns[j]) {
      const double m = std::hypot(value.real(), value.imag());
      if (m > 0.0) c.entries.push_back({i, log_a - std::log(m)});
    }
    c.starts[j + 1] = c.entries.size();
  }
  return c;
}

// The state of the shortest-augmenting-path search: duals, the matching so
// far, and the scratch of one search (reset after each through the lists of
// what it touched).
class Search {
 public:
  Search(const Costs& costs, std::size_t n)
      : costs_(costs), u_(n, infinity), v_(n, infinity), row_of_(n, none), column_of_(n, none), d_(n, infinity),
        predecessor_(n, none), finished_(n, 0) {}

  // Row duals: each row's smallest cost; column duals: each column's
  // smallest reduced cost. Error: a row without a nonzero.
  Status initial_duals() {
    const std::size_t n = u_.size();
    for (const Cost& c : costs_.entries) {
      if (c.cost < u_[c.row]) u_[c.row] = c.cost;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isinf(u_[i])) return error::invalid("the matching", fmt::format("row {} has no nonzero", i));
    }
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t p = costs_.starts[j]; p < costs_.starts[j + 1]; ++p) {
        const double reduced = costs_.entries[p].cost - u_[costs_.entries[p].row];
        if (reduced < v_[j]) v_[j] = reduced;
      }
    }
    return {};
  }

  // The cheap start: each column takes its first free row of zero reduced cost.
  void cheap_matching() {
    for (std::size_t j = 0; j < v_.size(); ++j) {
      for (std::size_t p = costs_.starts[j]; p < costs_.starts[j + 1]; ++p) {
        const std::size_t i = costs_.entries[p].row;
        if (column_of_[i] == none && costs_.entries[p].cost - u_[i] - v_[j] <= 0.0) {
          column_of_[i] = j;
          row_of_[j] = i;
          break;
        }
      }
    }
  }

  // Matches every column still free, in column order.
  Status augment_all() {
    for (std::size_t j0 = 0; j0 < v_.size(); ++j0) {
      if (row_of_[j0] != none) continue;
      if (auto ok = augment(j0); !ok) return ok;
    }
    return {};
  }

  // r_i = 2^round(log2 e^u_i), c_j = 2^round(log2(e^v_j / a_j)).
  Matching result() {
    const std::size_t n = u_.size();
    Matching m;
    m.permutation = std::move(row_of_);
    m.row_scaling.resize(n);
    m.column_scaling.resize(n);
    for (std::size_t i = 0; i < n; ++i) m.row_scaling[i] = power_of_two(std::log2(std::exp(u_[i])));
    for (std::size_t j = 0; j < n; ++j) m.column_scaling[j] = power_of_two(std::log2(std::exp(v_[j]) / costs_.maxima[j]));
    return m;
  }

 private:
  using HeapItem = std::pair<std::uint64_t, std::size_t>;

  // One shortest augmenting path from the free column j0 (Dijkstra on
  // reduced costs, lazy-deletion heap ordered by distance under the total
  // order, then row), then the dual update and the flip along the path.
  Status augment(std::size_t j0) {
    const auto& entries = costs_.entries;
    double lsp = 0.0, lsap = infinity;
    std::size_t isap = none, j = j0;
    while (true) {
      for (std::size_t p = costs_.starts[j]; p < costs_.starts[j + 1]; ++p) {
        const std::size_t i = entries[p].row;
        if (finished_[i]) continue;
        double reduced = entries[p].cost - u_[i] - v_[j];
        if (!(reduced > 0.0)) reduced = 0.0;  // negative rounding and NaN count as 0
        const double dnew = lsp + reduced;
        if (!(dnew < lsap)) continue;
        if (column_of_[i] == none) {
          if (std::isinf(d_[i])) touched_.push_back(i);
          d_[i] = dnew;
          predecessor_[i] = j;
          lsap = dnew;
          isap = i;
        } else if (dnew < d_[i]) {
          if (std::isinf(d_[i])) touched_.push_back(i);
          d_[i] = dnew;
          predecessor_[i] = j;
          heap_.push({total_key(dnew), i});
        }
      }
      const std::size_t next = closest_unfinished();
      if (next == none) break;
      lsp = d_[next];
      if (lsp >= lsap) break;
      finished_[next] = 1;
      done_.push_back(next);
      j = column_of_[next];
    }
    heap_ = {};
    if (isap == none) {
      return error::invalid("the matching",
                            fmt::format("column {} can't be matched: the matrix is structurally singular", j0));
    }
    for (std::size_t i : done_) u_[i] = u_[i] + d_[i] - lsap;
    for (std::size_t i = isap;;) {
      const std::size_t jj = predecessor_[i];
      const std::size_t previous = row_of_[jj];
      row_of_[jj] = i;
      column_of_[i] = jj;
      path_.push_back(i);
      if (jj == j0) break;
      i = previous;
    }
    for (std::size_t i : done_) v_[column_of_[i]] = costs_.of(i, column_of_[i]) - u_[i];
    for (std::size_t i : path_) v_[column_of_[i]] = costs_.of(i, column_of_[i]) - u_[i];
    reset();
    return {};
  }

  // The unfinished row of least distance on the heap (stale items skipped),
  // or none.
  std::size_t closest_unfinished() {
    while (!heap_.empty()) {
      const auto [key, i] = heap_.top();
      heap_.pop();
      if (finished_[i] || key != total_key(d_[i])) continue;
      return i;
    }
    return none;
  }

  void reset() {
    for (std::size_t i : touched_) {
      d_[i] = infinity;
      predecessor_[i] = none;
    }
    for (std::size_t i : done_) finished_[i] = 0;
    touched_.clear();
    done_.clear();
    path_.clear();
  }

  const Costs& costs_;
  std::vector<double> u_, v_;
  std::vector<std::size_t> row_of_, column_of_;
  std::vector<double> d_;
  std::vector<std::size_t> predecessor_;
  std::vector<char> finished_;
  std::vector<std::size_t> touched_, done_, path_;
  std::priority_queue<HeapItem, std::vector<HeapItem>, std::greater<>> heap_;
};

}  // namespace

double power_of_two(double x) {
  double k = std::round(x);
  if (std::isnan(k)) k = 0;
  k = std::clamp(k, -2147483648.0, 2147483647.0);
  return std::ldexp(1.0, static_cast<int>(k));
}

Result<Matching> matching(std::size_t n, std::span<const Column> columns) {
  expect(columns.size() == n, "one column list per column");
  auto costs = costs_of(n, columns);
  if (!costs) return std::unexpected(costs.error());
  Search search(*costs, n);
  if (auto ok = search.initial_duals(); !ok) return std::unexpected(ok.error());
  search.cheap_matching();
  if (auto ok = search.augment_all(); !ok) return std::unexpected(ok.error());
  return search.result();
}

}  // namespace quarnelite::sparse::matching
