#pragma once
// A process-wide lookup (NumPy's table, pathlib.Path), made once and then
// only read. The first thread claims it and runs the lookup attached; the
// others wait detached, so no thread ever waits while attached (never a
// C++ lock or std::call_once there): a lookup that detaches, as an import
// may, cannot deadlock with them, with or without the GIL. A failed lookup
// gives the claim back and the next call tries again.
#include <atomic>
#include <thread>

#include "python.hpp"

namespace quarnelite::python {

class Once {
 public:
  // Runs `lookup` (attached; returns false with the Python error set) unless
  // it has already succeeded. True once it has: what the lookup wrote before
  // returning true is visible to every thread that gets true here.
  template <typename F>
  bool run(F&& lookup) {
    while (true) {
      int seen = state_.load(std::memory_order_acquire);
      if (seen == done) return true;
      if (seen == idle && state_.compare_exchange_strong(seen, busy, std::memory_order_acq_rel)) {
        const bool ok = lookup();
        state_.store(ok ? done : idle, std::memory_order_release);
        return ok;
      }
      Py_BEGIN_ALLOW_THREADS;
      std::this_thread::yield();
      Py_END_ALLOW_THREADS;
    }
  }

 private:
  static constexpr int idle = 0, busy = 1, done = 2;
  std::atomic<int> state_{idle};
};

}  // namespace quarnelite::python
