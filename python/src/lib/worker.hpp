#pragma once
// The worker of a long call: the work runs on a thread of its own while the
// calling thread waits for it, blocked, in steps of 50 ms, and between steps
// runs a check (for Python: the pending signal handlers). Knows nothing of
// Python, so it can be tested and sanitised alone.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "panic.hpp"
#include "run/stop.hpp"

namespace quarnelite::python {

// How long the calling thread waits before each check.
inline constexpr std::chrono::milliseconds worker_step{50};

// The usual way to start the worker; tests substitute one that fails.
struct StartThread {
  template <typename F>
  std::thread operator()(F&& body) const {
    return std::thread(std::forward<F>(body));
  }
};

// Runs `work(stop)` on a new thread (made by `start(body)`) and returns its
// result once the thread has been joined. The calling thread waits on a
// condition variable for the work's finish message, in steps of
// `worker_step`; at each step that ends with the work still running, it calls
// `check()` with no lock held, until a check returns true: then it requests
// the stop and makes no further check. A check that returns true after the
// work has finished is still honoured by the caller (the stop is requested;
// what the caller makes of it is its own affair).
//
// - A C++ exception escaping the work (a panic) is rethrown here after the
//   join; it does not set the stop flag.
// - A thread that cannot be started: Panic "can't start the worker thread:
//   {reason}"; the work has not run and no check was made.
// - An exception escaping `check`: the stop is requested, the worker joined,
//   and the exception rethrown.
// The work borrows what it captures; the join comes before any return, so
// the caller's locals outlive it. The result type must not be void. Any
// number of calls may run at once from different threads.
template <typename Work, typename Check, typename Start = StartThread>
std::invoke_result_t<Work&, const run::Stop&> run_worker(const run::Stop& stop, Work&& work, Check&& check,
                                                         Start&& start = {}) {
  using Result = std::invoke_result_t<Work&, const run::Stop&>;
  static_assert(!std::is_void_v<Result>, "the work returns its outcome");
  std::optional<Result> result;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finish;
  bool finished = false;

  std::thread worker;
  try {
    worker = start([&] {
      try {
        result.emplace(work(stop));
      } catch (...) {
        failure = std::current_exception();
      }
      // Notified under the lock: once the caller sees `finished` it may
      // return and destroy the condition variable.
      std::lock_guard lock(mutex);
      finished = true;
      finish.notify_one();
    });
  } catch (const std::system_error& error) {
    panic(std::string("can't start the worker thread: ") + error.what());
  }

  // Joins on every way out; on an unwinding path the work is asked to stop
  // first, or the join could wait for ever.
  struct Join {
    std::thread& worker;
    const run::Stop& stop;
    bool waited = false;
    ~Join() {
      if (!waited) stop.request();
      worker.join();
    }
  };
  {
    Join join{worker, stop};  // declared before the lock, so it joins after unlocking
    bool checking = true;
    std::unique_lock lock(mutex);
    while (!finish.wait_for(lock, worker_step, [&] { return finished; })) {
      if (!checking) continue;
      lock.unlock();
      if (check()) {
        stop.request();
        checking = false;
      }
      lock.lock();
    }
    join.waited = true;
  }
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace quarnelite::python
