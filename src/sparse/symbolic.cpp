/*
 * Computes the symbolic structure of a supernodal Cholesky factor from a symmetric pattern and an
 * ordering. analyse permutes the pattern, builds its elimination tree, postorders it and counts
 * each column of L, then renumbers everything in postorder so that every subtree is a contiguous
 * run of columns. Fundamental supernodes are chains of columns found from parent links and counts.
 * Relaxed amalgamation then merges each supernode into the next by the table, and each surviving
 * supernode's row list is gathered from its own columns and its children's rows.
 */
#include "sparse/symbolic.hpp"

#include <algorithm>

#include "panic.hpp"

namespace quarnelite::sparse::symbolic {

std::vector<std::size_t> elimination_tree(const Pattern& a) {
  const std::size_t n = a.n;
  std::vector<std::size_t> parent(n, none), ancestor(n, none);
  // Entries of column k with row i < k link earlier columns to k; ancestor[i] is a path-compressed
  // shortcut toward the root of i's current subtree.
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t p = a.starts[k]; p < a.starts[k + 1]; ++p) {
      // Walk from row i up to the root of its current subtree, compressing
      // the path to k.
      for (std::size_t i = a.rows[p]; i != none && i < k;) {
        const std::size_t next = ancestor[i];
        // Pointing each visited node straight at k shortens later walks.
        ancestor[i] = k;
        if (next == none) {
          // i was a root until now, so k, the first later column reached from it, becomes its
          // parent.
          parent[i] = k;
          break;
        }
        i = next;
      }
    }
  }
  return parent;
}

std::vector<std::size_t> postorder(std::span<const std::size_t> parent) {
  const std::size_t n = parent.size();
  std::vector<std::size_t> head(n, none), next(n, none), post, stack;
  post.reserve(n);
  // Children lists, ascending: insert in descending order at the head.
  for (std::size_t j = n; j-- > 0;) {
    if (parent[j] == none) continue;
    next[j] = head[parent[j]];
    head[parent[j]] = j;
  }
  // Roots are taken in ascending order; the walk pushes one child at a time by consuming head[p]
  // and emits p after its last child, so each subtree lands contiguously.
  for (std::size_t root = 0; root < n; ++root) {
    if (parent[root] != none) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      const std::size_t child = head[p];
      if (child == none) {
        stack.pop_back();
        post.push_back(p);
      } else {
        head[p] = next[child];
        stack.push_back(child);
      }
    }
  }
  expect(post.size() == n, "the elimination forest covers every column");
  return post;
}

namespace {

// Least common ancestor bookkeeping of cs_leaf (CSparse).
std::size_t leaf(std::size_t i, std::size_t j, const std::vector<std::size_t>& first, std::vector<std::size_t>& maxfirst,
                 std::vector<std::size_t>& prevleaf, std::vector<std::size_t>& ancestor, int& jleaf) {
  // jleaf is 0 when j is not a leaf of row i's subtree, 1 for its first leaf, and 2 for a later
  // leaf, in which case the returned q is the least common ancestor of the previous leaf jprev and
  // j.
  jleaf = 0;
  // Only rows below the diagonal count; if first[j] is not beyond maxfirst[i], a descendant of j
  // was already seen for row i, so j is not a leaf.
  if (i <= j || (maxfirst[i] != none && first[j] <= maxfirst[i])) return none;
  maxfirst[i] = first[j];
  const std::size_t jprev = prevleaf[i];
  prevleaf[i] = j;
  jleaf = jprev == none ? 1 : 2;
  if (jleaf == 1) return i;
  std::size_t q = jprev;
  while (q != ancestor[q]) q = ancestor[q];
  for (std::size_t s = jprev; s != q;) {
    const std::size_t up = ancestor[s];
    ancestor[s] = q;  // path compression
    s = up;
  }
  return q;
}

}  // namespace

std::vector<std::size_t> column_counts(const Pattern& a, std::span<const std::size_t> parent,
                                       std::span<const std::size_t> post) {
  const std::size_t n = a.n;
  std::vector<std::size_t> first(n, none), maxfirst(n, none), prevleaf(n, none), ancestor(n);
  std::vector<long long> delta(n, 0);
  // first[j] is the postorder number of j's first descendant; walking up from each node sets it
  // for every ancestor not yet set, and a node whose first is still none when reached is a tree
  // leaf, starting with delta 1.
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t j = post[k];
    delta[j] = first[j] == none ? 1 : 0;  // 1 at a leaf
    for (; j != none && first[j] == none; j = parent[j]) first[j] = k;
  }
  for (std::size_t i = 0; i < n; ++i) ancestor[i] = i;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = post[k];
    // The child's own diagonal is not an entry of its parent's column, so the parent's subtree sum
    // loses 1.
    if (parent[j] != none) --delta[parent[j]];
    for (std::size_t p = a.starts[j]; p < a.starts[j + 1]; ++p) {
      int jleaf = 0;
      const std::size_t q = leaf(a.rows[p], j, first, maxfirst, prevleaf, ancestor, jleaf);
      // +1 at j when it is a leaf of row i's subtree, and -1 at the least common ancestor where
      // two leaf paths meet, so row i counts once in each column above.
      if (jleaf >= 1) ++delta[j];
      if (jleaf == 2) --delta[q];
    }
    // Column j joins its parent's set only after it is processed, so leaf finds ancestors among
    // the columns already done.
    if (parent[j] != none) ancestor[j] = parent[j];
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = post[k];  // children before parents
    // Summing deltas up the tree in postorder gives each column's count.
    if (parent[j] != none) delta[parent[j]] += delta[j];
  }
  std::vector<std::size_t> counts(n);
  for (std::size_t j = 0; j < n; ++j) {
    expect(delta[j] >= 1, "a column count holds the diagonal");
    counts[j] = static_cast<std::size_t>(delta[j]);
  }
  return counts;
}

Pattern permute(const Pattern& a, std::span<const std::size_t> order) {
  const std::size_t n = a.n;
  std::vector<std::size_t> inverse(n, none);
  // inverse maps a vertex to its position: order [2,0,1] gives inverse [1,2,0], so old row 0
  // becomes new row 1.
  for (std::size_t k = 0; k < n; ++k) inverse[order[k]] = k;
  Pattern b;
  b.n = n;
  b.starts.assign(n + 1, 0);
  b.rows.resize(a.rows.size());
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t v = order[k];
    // Column k keeps the length of old column order[k], so the starts come from a prefix sum
    // before any row is written.
    b.starts[k + 1] = b.starts[k] + (a.starts[v + 1] - a.starts[v]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t v = order[k];
    auto out = b.rows.begin() + static_cast<std::ptrdiff_t>(b.starts[k]);
    for (std::size_t p = a.starts[v]; p < a.starts[v + 1]; ++p) *out++ = inverse[a.rows[p]];
    // Renamed rows lose their ascending order, so each column is sorted again.
    std::sort(b.rows.begin() + static_cast<std::ptrdiff_t>(b.starts[k]), out);
  }
  return b;
}

Supernodes analyse(const Pattern& a, std::span<const std::size_t> order, std::span<const Relax> table) {
  const std::size_t n = a.n;
  Pattern b = permute(a, order);
  std::vector<std::size_t> parent = elimination_tree(b);
  std::vector<std::size_t> post = postorder(parent);
  std::vector<std::size_t> counts = column_counts(b, parent, post);
  // Renumber everything in postorder.
  Supernodes result;
  result.order.resize(n);
  std::vector<std::size_t> inverse_post(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Composing order with post puts the k-th postorder column at position k, keeping each subtree
    // contiguous.
    result.order[k] = order[post[k]];
    inverse_post[post[k]] = k;
  }
  std::vector<std::size_t> p_parent(n), p_count(n), child_count(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = post[k];
    // Tree links, counts and child counts translated to postorder positions.
    p_parent[k] = parent[j] == none ? none : inverse_post[parent[j]];
    p_count[k] = counts[j];
    if (p_parent[k] != none) ++child_count[p_parent[k]];
  }
  // b becomes the pattern in these final positions for the row-structure pass.
  b = permute(a, result.order);
  // Fundamental supernodes: j+1 continues j's supernode when it is j's only
  // parent-child link and its column is j's minus the diagonal.
  std::vector<std::size_t> first{0};
  for (std::size_t j = 1; j < n; ++j) {
    // Example: j-1 with count 4 whose parent j has count 3 and no other child joins j's supernode;
    // a second child of j, or counts differing by other than one, starts a new one.
    const bool chain = p_parent[j - 1] == j && child_count[j] == 1 && p_count[j - 1] == p_count[j] + 1;
    if (!chain) first.push_back(j);
  }
  // first closes with n so that first[s]..first[s+1] spans supernode s; with n = 0 it stays {0},
  // meaning zero supernodes.
  if (n > 0) first.push_back(n);
  const std::size_t fundamental = first.size() - 1;
  // Per fundamental supernode: columns, entries of its first column, parent
  // supernode, zeros.
  std::vector<std::size_t> super_of(n), columns(fundamental), lnz(fundamental), sparent(fundamental, none);
  std::vector<double> zeros(fundamental, 0.0);
  for (std::size_t s = 0; s < fundamental; ++s) {
    for (std::size_t j = first[s]; j < first[s + 1]; ++j) super_of[j] = s;
    columns[s] = first[s + 1] - first[s];
    // A supernode's first column holds the most entries: all its columns plus the rows below them.
    lnz[s] = p_count[first[s]];
  }
  for (std::size_t s = 0; s < fundamental; ++s) {
    const std::size_t last = first[s + 1] - 1;
    // A supernode's tree parent is the one holding the parent of its last column.
    if (p_parent[last] != none) sparent[s] = super_of[p_parent[last]];
  }
  // Relaxed amalgamation from the top down: s absorbs s+1 (already holding
  // whatever it absorbed) when s+1 is its parent.
  std::vector<char> merged(fundamental, 0);
  for (std::size_t s = fundamental; s-- > 1;) {
    const std::size_t j = s - 1;
    // Only adjacent numbers qualify: s must be j's parent, which in postorder means j is its last
    // child.
    if (sparent[j] != s) continue;
    const double ns = double(columns[j] + columns[s]);
    // Each of j's columns widens to the merged first-column length lnz[s] + columns[j], gaining
    // that minus lnz[j] zeros. Example: columns 1 and 2 with lnz 3 and 3 give 1 x (3 + 1 - 3) = 1
    // new zero.
    const double new_zeros = double(columns[j]) * (double(lnz[s]) + double(columns[j]) - double(lnz[j]));
    bool merge = new_zeros == 0.0;
    const double total_zeros = zeros[j] + zeros[s] + new_zeros;
    if (!merge) {
      // size counts the merged supernode's entries, a triangle over ns columns plus ns columns of
      // the rows below s; in the example ns = 3 gives 6 + 3 x (3 - 2) = 9 and z = 1/9.
      const double size = ns * (ns + 1) / 2 + ns * (double(lnz[s]) - double(columns[s]));
      const double z = total_zeros / size;
      for (const Relax& r : table) {
        // The first matching table row decides, and a row with zeros at least 1 merges whatever z
        // is.
        if ((r.columns == none || ns <= double(r.columns)) && (r.zeros >= 1.0 || z < r.zeros)) {
          merge = true;
          break;
        }
      }
    }
    if (merge) {
      columns[j] += columns[s];
      // columns[j] already holds the merged width, so this is lnz[s] plus j's old width: 3 + 3 - 2
      // = 4 in the example.
      lnz[j] = lnz[s] + columns[j] - columns[s];
      zeros[j] = total_zeros;
      sparent[j] = sparent[s];
      // s's start is dropped, and j takes over s's parent so that a merge at j-1 sees the combined
      // supernode.
      merged[s] = 1;
    }
  }
  result.first.push_back(0);
  for (std::size_t s = 0; s < fundamental; ++s) {
    if (!merged[s]) result.first.push_back(first[s]);
  }
  // Dropping the seed 0 leaves first[0] = 0 in front, since supernode 0 is never merged.
  result.first.erase(result.first.begin());
  if (n > 0) result.first.push_back(n);
  if (n == 0) result.first = {0};
  // Row structures: a supernode's entries of the pattern below its last
  // column, with its children's rows below its last column.
  const std::size_t count = result.first.size() - 1;
  std::vector<std::size_t> front_of(n);
  for (std::size_t s = 0; s < count; ++s) {
    for (std::size_t j = result.first[s]; j < result.first[s + 1]; ++j) front_of[j] = s;
  }
  result.rows.resize(count);
  std::vector<std::size_t> mark(n, none);
  std::vector<std::vector<std::size_t>> children(count);
  // Supernodes go in ascending order and each child precedes its parent in postorder, so
  // children[s] is complete when s is reached.
  for (std::size_t s = 0; s < count; ++s) {
    const std::size_t last = result.first[s + 1] - 1;
    std::vector<std::size_t>& rows = result.rows[s];
    for (std::size_t j = result.first[s]; j <= last; ++j) {
      for (std::size_t p = b.starts[j]; p < b.starts[j + 1]; ++p) {
        const std::size_t i = b.rows[p];
        // mark[i] == s removes duplicates within this supernode without clearing the array between
        // supernodes.
        if (i > last && mark[i] != s) {
          mark[i] = s;
          rows.push_back(i);
        }
      }
    }
    for (std::size_t c : children[s]) {
      for (std::size_t i : result.rows[c]) {
        if (i > last && mark[i] != s) {
          mark[i] = s;
          rows.push_back(i);
        }
      }
    }
    std::sort(rows.begin(), rows.end());
    // The parent is the supernode holding the smallest row below s; a supernode with no such rows
    // is a root.
    if (!rows.empty()) children[front_of[rows[0]]].push_back(s);
  }
  return result;
}

}  // namespace quarnelite::sparse::symbolic
