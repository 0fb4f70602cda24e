#include "pool/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace quarnelite::pool {
namespace {

TEST(Pool, ChunksCoverEveryIndexOnce) {
  for (std::size_t threads_wanted : {1u, 2u, 8u}) {
    with_threads(threads_wanted, [&] {
      EXPECT_LE(threads(), threads_wanted);
      std::vector<std::atomic<int>> seen(10007);
      for_chunks(seen.size(), 64, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) seen[i]++;
      });
      for (auto& s : seen) ASSERT_EQ(s.load(), 1);
    });
  }
}

TEST(Pool, ExceptionsReachTheCaller) {
  EXPECT_THROW(for_each(100, [](std::size_t i) { if (i == 57) throw std::runtime_error("x"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace quarnelite::pool
