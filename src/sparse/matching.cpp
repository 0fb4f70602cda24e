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

}  // namespace

double power_of_two(double x) {
  double k = std::round(x);
  if (std::isnan(k)) k = 0;
  k = std::clamp(k, -2147483648.0, 2147483647.0);
  return std::ldexp(1.0, static_cast<int>(k));
}

Result<Matching> matching(std::size_t n, std::span<const Column> columns) {
  expect(columns.size() == n, "one column list per column");
  // Column maxima and the cost lists, flattened.
  std::vector<double> maxima(n);
  std::vector<std::size_t> starts(n + 1, 0);
  std::vector<Cost> costs;
  for (std::size_t j = 0; j < n; ++j) {
    double a = 0.0;
    for (const auto& [i, value] : columns[j]) {
      const double m = std::hypot(value.real(), value.imag());
      if (m > a) a = m;  // NaN never wins
    }
    if (a == 0.0 || std::isinf(a)) return error::invalid("the matching", fmt::format("column {} has no finite nonzero", j));
    maxima[j] = a;
    const double log_a = std::log(a);
    for (const auto& [i, value] : columns[j]) {
      const double m = std::hypot(value.real(), value.imag());
      if (m > 0.0) costs.push_back({i, log_a - std::log(m)});
    }
    starts[j + 1] = costs.size();
  }
  // Duals.
  std::vector<double> u(n, infinity), v(n, infinity);
  for (const Cost& c : costs) {
    if (c.cost < u[c.row]) u[c.row] = c.cost;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isinf(u[i])) return error::invalid("the matching", fmt::format("row {} has no nonzero", i));
  }
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = starts[j]; p < starts[j + 1]; ++p) {
      const double reduced = costs[p].cost - u[costs[p].row];
      if (reduced < v[j]) v[j] = reduced;
    }
  }
  // Cheap initial matching on zero reduced costs.
  std::vector<std::size_t> row_of(n, none), column_of(n, none);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = starts[j]; p < starts[j + 1]; ++p) {
      const std::size_t i = costs[p].row;
      if (column_of[i] == none && costs[p].cost - u[i] - v[j] <= 0.0) {
        column_of[i] = j;
        row_of[j] = i;
        break;
      }
    }
  }
  auto cost_of = [&](std::size_t i, std::size_t j) {
    for (std::size_t p = starts[j]; p < starts[j + 1]; ++p) {
      if (costs[p].row == i) return costs[p].cost;
    }
    panic("a matched pair is in its column's cost list");
  };
  // Shortest augmenting paths (Dijkstra on reduced costs, lazy-deletion heap
  // ordered by distance under the total order, then row).
  std::vector<double> d(n, infinity);
  std::vector<std::size_t> predecessor(n, none);
  std::vector<char> finished(n, 0);
  std::vector<std::size_t> touched, done, path;
  using HeapItem = std::pair<std::uint64_t, std::size_t>;
  std::priority_queue<HeapItem, std::vector<HeapItem>, std::greater<>> heap;
  for (std::size_t j0 = 0; j0 < n; ++j0) {
    if (row_of[j0] != none) continue;
    double lsp = 0.0, lsap = infinity;
    std::size_t isap = none, j = j0;
    while (true) {
      for (std::size_t p = starts[j]; p < starts[j + 1]; ++p) {
        const std::size_t i = costs[p].row;
        if (finished[i]) continue;
        double reduced = costs[p].cost - u[i] - v[j];
        if (!(reduced > 0.0)) reduced = 0.0;  // negative rounding and NaN count as 0
        const double dnew = lsp + reduced;
        if (!(dnew < lsap)) continue;
        if (column_of[i] == none) {
          if (std::isinf(d[i])) touched.push_back(i);
          d[i] = dnew;
          predecessor[i] = j;
          lsap = dnew;
          isap = i;
        } else if (dnew < d[i]) {
          if (std::isinf(d[i])) touched.push_back(i);
          d[i] = dnew;
          predecessor[i] = j;
          heap.push({total_key(dnew), i});
        }
      }
      bool found = false;
      std::size_t next = none;
      while (!heap.empty()) {
        const auto [key, i] = heap.top();
        heap.pop();
        if (finished[i] || key != total_key(d[i])) continue;
        next = i;
        found = true;
        break;
      }
      if (!found) break;
      lsp = d[next];
      if (lsp >= lsap) break;
      finished[next] = 1;
      done.push_back(next);
      j = column_of[next];
    }
    heap = {};
    if (isap == none) {
      return error::invalid("the matching",
                            fmt::format("column {} can't be matched: the matrix is structurally singular", j0));
    }
    for (std::size_t i : done) u[i] = u[i] + d[i] - lsap;
    for (std::size_t i = isap;;) {
      const std::size_t jj = predecessor[i];
      const std::size_t previous = row_of[jj];
      row_of[jj] = i;
      column_of[i] = jj;
      path.push_back(i);
      if (jj == j0) break;
      i = previous;
    }
    for (std::size_t i : done) v[column_of[i]] = cost_of(i, column_of[i]) - u[i];
    for (std::size_t i : path) v[column_of[i]] = cost_of(i, column_of[i]) - u[i];
    for (std::size_t i : touched) {
      d[i] = infinity;
      predecessor[i] = none;
    }
    for (std::size_t i : done) finished[i] = 0;
    touched.clear();
    done.clear();
    path.clear();
  }
  Matching result;
  result.permutation = std::move(row_of);
  result.row_scaling.resize(n);
  result.column_scaling.resize(n);
  for (std::size_t i = 0; i < n; ++i) result.row_scaling[i] = power_of_two(std::log2(std::exp(u[i])));
  for (std::size_t j = 0; j < n; ++j) result.column_scaling[j] = power_of_two(std::log2(std::exp(v[j]) / maxima[j]));
  return result;
}

}  // namespace quarnelite::sparse::matching
