#include "pool/pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>

#ifdef QUARNELITE_TSAN_EDGES
#include <sanitizer/tsan_interface.h>
#endif

namespace quarnelite::pool {
namespace {

// Under ThreadSanitizer this file is built without instrumentation, as the
// system's oneTBB is, so the tool sees none of oneTBB's own synchronisation:
// every fork (the caller's work before it, seen by each task) and every join
// (each task's work, seen by the caller after it) is announced to it here.
// Nothing in other builds.
#ifdef QUARNELITE_TSAN_EDGES
void release(void* edge) { __tsan_release(edge); }
void acquire(void* edge) { __tsan_acquire(edge); }
#else
void release(void*) {}
void acquire(void*) {}
#endif

}  // namespace

std::size_t threads() {
  return static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

void for_chunks(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t count = n / grain + (n % grain != 0);
  const auto chunk = [&](std::size_t k) { body(k * grain, std::min(n, (k + 1) * grain)); };
  if (count == 1 || threads() == 1) {
    for (std::size_t k = 0; k < count; ++k) chunk(k);
    return;
  }
  // The partitioner only decides which task runs which chunks, never where
  // a chunk begins or ends.
  char forked = 0, joined = 0;
  release(&forked);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& r) {
    acquire(&forked);
    for (std::size_t k = r.begin(); k < r.end(); ++k) chunk(k);
    release(&joined);
  });
  acquire(&joined);
}

bool for_chunks_until(std::size_t n, std::size_t grain, const std::function<bool()>& stop,
                      const std::function<void(std::size_t, std::size_t)>& body) {
  std::atomic<bool> stopped{false};
  for_chunks(n, grain, [&](std::size_t begin, std::size_t end) {
    if (stopped.load(std::memory_order_relaxed)) return;
    if (stop()) {
      stopped.store(true, std::memory_order_relaxed);
      return;
    }
    body(begin, end);
  });
  return !stopped.load(std::memory_order_relaxed);
}

void for_each(std::size_t n, const std::function<void(std::size_t)>& body) {
  if (n == 0) return;
  if (n == 1 || threads() == 1) {
    for (std::size_t i = 0; i < n; ++i) body(i);
    return;
  }
  char forked = 0, joined = 0;
  release(&forked);
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
    acquire(&forked);
    body(i);
    release(&joined);
  });
  acquire(&joined);
}

void join(const std::function<void()>& a, const std::function<void()>& b) {
  if (threads() == 1) {
    a();
    b();
    return;
  }
  char forked = 0, joined = 0;
  release(&forked);
  const auto task = [&](const std::function<void()>& f) {
    return [&] {
      acquire(&forked);
      f();
      release(&joined);
    };
  };
  tbb::parallel_invoke(task(a), task(b));
  acquire(&joined);
}

void with_threads(std::size_t count, const std::function<void()>& body) {
  tbb::task_arena arena(static_cast<int>(std::max<std::size_t>(count, 1)));
  char forked = 0, joined = 0;
  release(&forked);
  arena.execute([&] {
    acquire(&forked);
    body();
    release(&joined);
  });
  acquire(&joined);
}

}  // namespace quarnelite::pool
