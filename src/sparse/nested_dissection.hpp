#pragma once
// Geometric nested dissection: a fill-reducing elimination order for a graph
// whose vertices have positions in space. A part is cut at the median of its
// points along its widest axis; the separator is a minimum vertex cover of
// the edges crossing the cut (Hopcroft-Karp matching and Konig's theorem).
// Halves come before their separator; large parts dissect their halves in
// parallel on the pool to a bounded depth (the order does not depend on the
// thread count), the rest on an explicit work stack.
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace quarnelite::sparse {

// A symmetric graph in compressed-row form: the neighbours of v are
// neighbours[starts[v] .. starts[v+1]-1], ascending, distinct, never v.
struct Graph {
  std::vector<std::size_t> starts{0};
  std::vector<std::size_t> neighbours;
  std::size_t size() const { return starts.size() - 1; }
};

// The graph of n vertices with an edge for each pair (i, j), i != j, in both
// directions; self-pairs are dropped, repeats merged. A vertex >= n panics.
Graph adjacency(std::size_t n, std::span<const std::pair<std::size_t, std::size_t>> pairs);

// The elimination order (position -> vertex) of `graph`, vertex v standing at
// points[v]. Parts of at most 64 vertices, and parts that can't be split
// (coincident points, a NaN median), are leaves emitted in ascending order.
// O(n log n) expected time.
std::vector<std::size_t> nested_dissection(const Graph& graph, std::span<const std::array<double, 3>> points);

// A minimum vertex cover of the bipartite graph of graph edges between the
// `lower` and `upper` boundary lists: the chosen lower vertices (in list
// order), then the chosen upper ones.
std::vector<std::size_t> minimum_cover(const Graph& graph, std::span<const std::size_t> lower,
                                       std::span<const std::size_t> upper);

}  // namespace quarnelite::sparse
