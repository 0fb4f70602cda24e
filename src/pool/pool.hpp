#pragma once
// The one process-wide work-stealing pool (oneTBB underneath). Kept free of
// TBB headers so that every module can include it cheaply.
//
// Results never depend on the number of threads: callers write into slots
// indexed by item and combine them afterwards in index order.
#include <cstddef>
#include <functional>

namespace quarnelite::pool {

// The number of threads the current context may use (the pool's size, or the
// limit of an enclosing `with_threads`).
std::size_t threads();

// Calls body(begin, end) once for every chunk k = [k grain, min(n, (k + 1)
// grain)) of [0, n), chunks in parallel (grain 0 counts as 1). The cut comes
// from n and grain only, the same on one thread as on many, so a body whose
// arithmetic depends on where its range starts or ends (a vectorised loop's
// remainder, a blocked sum) still gives the same bits on any thread count.
// Returns once all chunks are done; an exception thrown by a body is
// rethrown here.
void for_chunks(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

// for_chunks, polling `stop` before each chunk, from the pool's threads:
// once it has answered true, the chunks not yet begun are skipped without a
// poll and the call gives false; chunks begun run to their end. True when
// every chunk ran, with the bits for_chunks gives.
bool for_chunks_until(std::size_t n, std::size_t grain, const std::function<bool()>& stop,
                      const std::function<void(std::size_t, std::size_t)>& body);

// Calls body(i) for every i in [0, n), in parallel, one item per task.
void for_each(std::size_t n, const std::function<void(std::size_t)>& body);

// Runs a and b, possibly in parallel; returns when both are done.
void join(const std::function<void()>& a, const std::function<void()>& b);

// Runs body with at most `count` threads (>= 1) for all parallel work it
// starts: the way tests compare 1, 2 and 8 threads.
void with_threads(std::size_t count, const std::function<void()>& body);

}  // namespace quarnelite::pool
