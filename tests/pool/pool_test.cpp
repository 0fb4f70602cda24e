/*
 * Tests the parallel loop helpers. for_chunks must cut [0, n) into the same half-open chunks of
 * width max(grain, 1) whatever thread count with_threads sets, and must visit each index exactly
 * once. for_each must carry an exception thrown in its body back to the caller. Workers record
 * their chunks under a mutex, and the list is sorted before comparing because chunks may finish in
 * any order.
 */
#include "pool/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quarnelite::pool {
namespace {

TEST(Pool, ChunksAreCutFromTheSizeAndGrainOnly) {
  // (n, grain): a remainder chunk, an exact multiple, one short chunk, grain 0.
  const std::pair<std::size_t, std::size_t> cases[] = {{10007, 64}, {4096, 256}, {5, 64}, {3, 0}};
  for (const auto& [n, grain] : cases) {
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    // A grain of 0 is expected to act as 1, so the case {3, 0} expects the chunks (0,1), (1,2) and
    // (2,3).
    const std::size_t g = std::max<std::size_t>(grain, 1);
    // Example: n 10007 with grain 64 gives 156 full chunks and a last short one, (9984, 10007).
    for (std::size_t b = 0; b < n; b += g) expected.emplace_back(b, std::min(n, b + g));
    for (std::size_t threads_wanted : {1u, 2u, 3u, 8u}) {
      with_threads(threads_wanted, [&] {
        EXPECT_LE(threads(), threads_wanted);
        // Atomic counters are needed because chunks run on several threads at once; a final count
        // other than 1 means an index was skipped or visited twice.
        std::vector<std::atomic<int>> seen(n);
        std::mutex lock;
        std::vector<std::pair<std::size_t, std::size_t>> cut;
        for_chunks(n, grain, [&](std::size_t b, std::size_t e) {
          for (std::size_t i = b; i < e; ++i) seen[i]++;
          std::lock_guard guard(lock);
          cut.emplace_back(b, e);
        });
        for (auto& s : seen) ASSERT_EQ(s.load(), 1);
        std::sort(cut.begin(), cut.end());
        EXPECT_EQ(cut, expected) << "n " << n << ", grain " << grain << ", threads " << threads_wanted;
      });
    }
  }
}

TEST(Pool, ExceptionsReachTheCaller) {
  // Index 57 throws inside the body, and the runtime_error itself must leave for_each.
  EXPECT_THROW(for_each(100, [](std::size_t i) { if (i == 57) throw std::runtime_error("x"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace quarnelite::pool
