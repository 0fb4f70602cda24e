/*
 * Builds an undirected adjacency from index pairs and computes a geometric nested-dissection order
 * over it. nested_dissection hands every vertex to Dissection::run, which cuts each part through
 * split, using the shared side array as scratch, and asks minimum_cover for the separator between
 * the two halves' boundary vertices. Each part owns a fixed range of the shared order vector, laid
 * out as lower half, upper half, then separator, so sibling branches fill disjoint slots. Large
 * parts recurse through pool::join and the rest through serial's work stack, and both paths give
 * the same layout.
 */
#include "sparse/nested_dissection.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::sparse {
namespace {

// Sentinel for an unmatched mate and an unfilled order slot: the largest size_t, which no vertex
// number below n can equal.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

}  // namespace

Graph adjacency(std::size_t n, std::span<const std::pair<std::size_t, std::size_t>> pairs) {
  // Counting pass instead of n separate lists: the same sorted result.
  std::vector<std::size_t> count(n + 1, 0);
  // The first pass stores each vertex's degree in count[v+1], so the prefix sum below turns count
  // into start offsets; a self-pair adds nothing.
  for (const auto& [i, j] : pairs) {
    expect(i < n && j < n, "vertex numbers are below n");
    if (i == j) continue;
    ++count[i + 1];
    ++count[j + 1];
  }
  for (std::size_t v = 0; v < n; ++v) count[v + 1] += count[v];
  std::vector<std::size_t> all(count[n]);
  // fill[v] is v's next free slot, starting at its offset; each pair writes both directions.
  std::vector<std::size_t> fill(count.begin(), count.end() - 1);
  for (const auto& [i, j] : pairs) {
    if (i == j) continue;
    all[fill[i]++] = j;
    all[fill[j]++] = i;
  }
  Graph g;
  g.starts.reserve(n + 1);
  g.neighbours.reserve(all.size());
  for (std::size_t v = 0; v < n; ++v) {
    auto first = all.begin() + static_cast<std::ptrdiff_t>(count[v]);
    auto last = all.begin() + static_cast<std::ptrdiff_t>(count[v + 1]);
    // Sort then unique merges repeated pairs. Example: n = 3 with pairs (0,1),(1,2),(0,1) gives
    // count [0,2,5,6] after the prefix sum; vertex 1's slots hold [0,2,0], and sort and unique
    // keep [0,2].
    std::sort(first, last);
    last = std::unique(first, last);
    g.neighbours.insert(g.neighbours.end(), first, last);
    // starts begins as {0} from Graph's default, so pushing the running size gives n+1 entries.
    g.starts.push_back(g.neighbours.size());
  }
  return g;
}

std::vector<std::size_t> minimum_cover(const Graph& graph, std::span<const std::size_t> lower,
                                       std::span<const std::size_t> upper) {
  const std::size_t a = lower.size(), b = upper.size();
  std::unordered_map<std::size_t, std::size_t> upper_number;
  upper_number.reserve(b);
  // upper_number maps a graph vertex to its index in upper; a neighbour absent from the map adds
  // no bipartite edge, so edges within one side are ignored.
  for (std::size_t k = 0; k < b; ++k) upper_number.emplace(upper[k], k);
  // Bipartite neighbours of each lower vertex, in neighbour-list order.
  std::vector<std::size_t> adj_start(a + 1, 0), adj;
  for (std::size_t x = 0; x < a; ++x) {
    const std::size_t v = lower[x];
    for (std::size_t p = graph.starts[v]; p < graph.starts[v + 1]; ++p) {
      if (auto it = upper_number.find(graph.neighbours[p]); it != upper_number.end()) adj.push_back(it->second);
    }
    adj_start[x + 1] = adj.size();
  }
  // Hopcroft-Karp.
  constexpr std::size_t unreached = none;
  // mate_lower and mate_upper hold the matched partner's index or none; layer is the breadth-first
  // distance from a free lower vertex, with unreached marking vertices outside the current layered
  // graph or found to be dead ends.
  std::vector<std::size_t> mate_lower(a, none), mate_upper(b, none), layer(a), cursor(a), queue, stack;
  while (true) {
    queue.clear();
    // Each phase starts a breadth-first search from every free lower vertex at layer 0.
    for (std::size_t x = 0; x < a; ++x) {
      layer[x] = mate_lower[x] == none ? 0 : unreached;
      if (mate_lower[x] == none) queue.push_back(x);
    }
    bool free_found = false;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::size_t x = queue[q];
      for (std::size_t p = adj_start[x]; p < adj_start[x + 1]; ++p) {
        const std::size_t w = adj[p];
        // Reaching a free upper vertex proves an augmenting path exists; the search still finishes
        // all layers.
        if (mate_upper[w] == none) {
          free_found = true;
        } else if (layer[mate_upper[w]] == unreached) {
          layer[mate_upper[w]] = layer[x] + 1;
          queue.push_back(mate_upper[w]);
        }
      }
    }
    // No augmenting path is left, so the matching is maximum.
    if (!free_found) break;
    // cursor[x] counts the edges of x already tried this phase, so each edge is scanned at most
    // once per phase across all the depth-first searches.
    std::fill(cursor.begin(), cursor.end(), 0);
    for (std::size_t u = 0; u < a; ++u) {
      if (mate_lower[u] != none) continue;
      stack.assign(1, u);
      while (!stack.empty()) {
        const std::size_t x = stack.back();
        // x has no untried edges: marking it unreached drops it from the layered graph so later
        // searches in this phase skip it.
        if (adj_start[x] + cursor[x] >= adj_start[x + 1]) {
          layer[x] = unreached;
          stack.pop_back();
          continue;
        }
        std::size_t w = adj[adj_start[x] + cursor[x]++];
        // A free upper vertex ends the path: walking the stack from the top down, each lower
        // vertex takes w and hands its previous mate to the vertex below it, flipping every edge
        // on the path; the bottom vertex u was free, so the last previous is none.
        if (mate_upper[w] == none) {
          for (std::size_t s = stack.size(); s-- > 0;) {
            const std::size_t y = stack[s];
            const std::size_t previous = mate_lower[y];
            mate_lower[y] = w;
            mate_upper[w] = y;
            w = previous;
          }
          break;
        }
        const std::size_t y = mate_upper[w];
        // Descends only along the layered graph, to w's mate at exactly the next layer, which also
        // excludes vertices already marked dead.
        if (layer[x] != unreached && layer[y] == layer[x] + 1) stack.push_back(y);
      }
    }
  }
  // Konig: alternating reachability from the unmatched lower vertices.
  std::vector<char> reached_lower(a, 0), reached_upper(b, 0);
  stack.clear();
  // From the free lower vertices, unmatched edges are followed to upper vertices and matched edges
  // back down to their mates.
  for (std::size_t x = 0; x < a; ++x) {
    if (mate_lower[x] == none) {
      reached_lower[x] = 1;
      stack.push_back(x);
    }
  }
  while (!stack.empty()) {
    const std::size_t x = stack.back();
    stack.pop_back();
    for (std::size_t p = adj_start[x]; p < adj_start[x + 1]; ++p) {
      const std::size_t w = adj[p];
      // The edge to x's own mate is the matched one; it is followed only from the upper side,
      // through mate_upper.
      if (reached_upper[w] || w == mate_lower[x]) continue;
      reached_upper[w] = 1;
      const std::size_t y = mate_upper[w];
      if (y != none && !reached_lower[y]) {
        reached_lower[y] = 1;
        stack.push_back(y);
      }
    }
  }
  // By Konig's theorem the unreached lower vertices plus the reached upper ones form a cover as
  // large as the matching, so every crossing edge has an end in it.
  std::vector<std::size_t> cover;
  for (std::size_t x = 0; x < a; ++x) {
    if (!reached_lower[x]) cover.push_back(lower[x]);
  }
  for (std::size_t w = 0; w < b; ++w) {
    if (reached_upper[w]) cover.push_back(upper[w]);
  }
  return cover;
}

namespace {

// Parts larger than this dissect their halves in parallel, up to this depth
// (a bound on the recursion whatever the points); smaller or deeper parts
// go serially on an explicit work stack.
constexpr std::size_t kParallelPart = 4096;
constexpr std::size_t kParallelDepth = 32;

// Parts share `side` safely: a part writes only its own vertices' entries,
// and its vertices' neighbours outside it are separator vertices of
// enclosing parts, whose entries stay 0. Each part's place in the order is
// fixed before its halves run, so the order does not depend on the schedule.
struct Dissection {
  // order receives the final positions; side is per-vertex scratch: 1 lower, 2 upper, 3 separator,
  // 0 outside the part being split.
  const Graph& graph;
  std::span<const std::array<double, 3>> points;
  std::vector<std::size_t>& order;
  std::vector<unsigned char>& side;

  struct Halves {
    std::vector<std::size_t> lower, upper, separator;  // each ascending
  };

  // The part cut at the median along its widest axis, or none for a leaf.
  std::optional<Halves> split(std::vector<std::size_t>& part) const {
    const std::size_t k = part.size();
    if (k <= 64) return std::nullopt;
    std::array<double, 3> least{}, greatest{};
    least.fill(std::numeric_limits<double>::infinity());
    greatest.fill(-std::numeric_limits<double>::infinity());
    for (std::size_t v : part) {
      for (int c = 0; c < 3; ++c) {
        const double x = points[v][c];
        if (x < least[c]) least[c] = x;
        if (x > greatest[c]) greatest[c] = x;
      }
    }
    int axis = 0;
    for (int c = 1; c < 3; ++c) {
      // strong_order gives a total order even for NaN extents, and >= lets a later axis win a tie,
      // so with all extents equal the z axis is chosen.
      if (std::strong_order(greatest[c] - least[c], greatest[axis] - least[axis]) >= 0) axis = c;
    }
    // A zero extent along the chosen axis, or NaN bounds, cannot be cut, so the part is a leaf.
    if (!(least[axis] < greatest[axis])) return std::nullopt;
    const std::size_t middle = k / 2;
    std::nth_element(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(middle), part.end(),
                     [&](std::size_t x, std::size_t y) {
                       // Ties in the coordinate are broken by vertex number, so the element at
                       // middle, and with it m, does not depend on the incoming order of part.
                       const auto o = std::strong_order(points[x][axis], points[y][axis]);
                       return o < 0 || (o == 0 && x < y);
                     });
    const double m = points[part[middle]][axis];
    std::vector<std::size_t> lower, upper;
    // Vertices strictly below the median go lower; the median and all equal to it go upper.
    // Example: coordinates 1,1,1,2 give m = 1 at middle 2 and an empty lower half, so the <= rule
    // below retries with lower {1,1,1} and upper {2}.
    for (std::size_t v : part) (points[v][axis] < m ? lower : upper).push_back(v);
    if (lower.empty()) {
      upper.clear();
      for (std::size_t v : part) (points[v][axis] <= m ? lower : upper).push_back(v);
      // A NaN median puts everything above under both rules: a leaf, never
      // the same part again.
      if (upper.empty() || lower.empty()) return std::nullopt;
    }
    // Marks let touches tell which half a neighbour lies in; neighbours outside the part read 0
    // and never count.
    for (std::size_t v : lower) side[v] = 1;
    for (std::size_t v : upper) side[v] = 2;
    auto touches = [&](std::size_t v, unsigned char other) {
      for (std::size_t p = graph.starts[v]; p < graph.starts[v + 1]; ++p) {
        if (side[graph.neighbours[p]] == other) return true;
      }
      return false;
    };
    // Only boundary vertices, those with an edge into the other half, enter the bipartite graph,
    // which keeps the matching small.
    std::vector<std::size_t> lower_boundary, upper_boundary;
    for (std::size_t v : lower) {
      if (touches(v, 2)) lower_boundary.push_back(v);
    }
    for (std::size_t v : upper) {
      if (touches(v, 1)) upper_boundary.push_back(v);
    }
    Halves halves;
    // Removing the cover leaves no edge between the remaining lower and upper vertices.
    halves.separator = minimum_cover(graph, lower_boundary, upper_boundary);
    for (std::size_t v : halves.separator) side[v] = 3;
    halves.lower.reserve(lower.size());
    halves.upper.reserve(upper.size());
    for (std::size_t v : lower) {
      if (side[v] != 3) halves.lower.push_back(v);
    }
    for (std::size_t v : upper) {
      if (side[v] != 3) halves.upper.push_back(v);
    }
    // Resetting the whole part to 0 restores the shared invariant before the halves, split later
    // and maybe concurrently, read side.
    for (std::size_t v : part) side[v] = 0;
    std::sort(halves.separator.begin(), halves.separator.end());
    std::sort(halves.lower.begin(), halves.lower.end());
    std::sort(halves.upper.begin(), halves.upper.end());
    return halves;
  }

  void place(std::span<const std::size_t> vertices, std::size_t base) const {
    // Copies into order from base; each caller keeps the range inside its own part's slots.
    std::copy(vertices.begin(), vertices.end(), order.begin() + static_cast<std::ptrdiff_t>(base));
  }

  // The order of `part` into order[base ..): the lower half's, the upper
  // half's, then their separator.
  void run(std::vector<std::size_t> part, std::size_t base, std::size_t depth) const {
    // Small or deep parts switch to the serial stack, which yields the same layout.
    if (part.size() <= kParallelPart || depth >= kParallelDepth) {
      serial(std::move(part), base);
      return;
    }
    auto halves = split(part);
    if (!halves) {
      std::sort(part.begin(), part.end());
      place(part, base);
      return;
    }
    // Frees part's storage before recursing, since the halves now hold its vertices.
    part = {};
    const std::size_t upper_base = base + halves->lower.size();
    // The separator's slots follow both halves: base 0 with 4900 lower and 4950 upper vertices
    // puts the separator at 9850, while the halves fill 0..4899 and 4900..9849.
    place(halves->separator, upper_base + halves->upper.size());
    // The two calls write disjoint ranges of order and the side entries of disjoint vertex sets.
    pool::join([&] { run(std::move(halves->lower), base, depth + 1); },
               [&] { run(std::move(halves->upper), upper_base, depth + 1); });
  }

  // The same order on an explicit work stack.
  void serial(std::vector<std::size_t> part, std::size_t base) const {
    struct Item {
      // emit marks a separator that is already sorted and is placed as it stands, without
      // splitting.
      bool emit;
      std::vector<std::size_t> vertices;
    };
    std::vector<Item> work;
    work.push_back({false, std::move(part)});
    while (!work.empty()) {
      Item item = std::move(work.back());
      work.pop_back();
      std::vector<std::size_t>& vertices = item.vertices;
      std::optional<Halves> halves;
      if (!item.emit) halves = split(vertices);
      if (!halves) {
        // Separators arrive sorted from split, so only unsplit parts need sorting here.
        if (!item.emit) std::sort(vertices.begin(), vertices.end());
        place(vertices, base);
        base += vertices.size();
        continue;
      }
      // Pushed in reverse so lower pops first, then upper, then the separator, matching run's
      // layout while base advances past each placed leaf or separator.
      work.push_back({true, std::move(halves->separator)});
      work.push_back({false, std::move(halves->upper)});
      work.push_back({false, std::move(halves->lower)});
    }
  }
};

}  // namespace

std::vector<std::size_t> nested_dissection(const Graph& graph, std::span<const std::array<double, 3>> points) {
  const std::size_t n = graph.size();
  expect(points.size() == n, "one point per vertex");
  // Slots left at none are caught by the check after the dissection.
  std::vector<std::size_t> order(n, none);
  std::vector<unsigned char> side(n, 0);
  std::vector<std::size_t> all(n);
  for (std::size_t v = 0; v < n; ++v) all[v] = v;
  Dissection{graph, points, order, side}.run(std::move(all), 0, 0);
  expect(std::find(order.begin(), order.end(), none) == order.end(), "the order holds every vertex once");
  return order;
}

}  // namespace quarnelite::sparse
