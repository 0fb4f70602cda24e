#pragma once
// Long calls (vector_modes, run_job) on the worker: a timeout becomes a stop
// handle with a deadline, and a keyboard interrupt (any exception a signal
// handler raises) stops the work from the calling thread while the
// interpreter stays released.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "errors.hpp"
#include "guard.hpp"
#include "python.hpp"
#include "run/stop.hpp"
#include "worker.hpp"

namespace quarnelite::python {

// The stop handle of a `timeout_s` argument. Absent: no deadline. Not
// positive and finite (0, -0, negatives, infinities, NaN): ValueError
// "timeout_s must be positive and finite, or None, not {}" (the value's
// shortest decimal: 0, -0, -1, inf, NaN) and none; positive subnormals pass.
// Otherwise the deadline is now plus the value in whole nanoseconds (nearest,
// halves to even); one too large for 64-bit nanoseconds or for the monotonic
// clock means no deadline. Call it after the function's own checks, just
// before releasing the interpreter: the deadline counts from here. Attached.
std::optional<run::Stop> stop_after(std::optional<double> timeout_s);

// Entered and left detached. Runs `work(stop)` on the worker (run_worker);
// every 50 ms while it runs the calling thread attaches, runs the pending
// signal handlers (PyErr_CheckSignals: only the main thread has any) and
// detaches. The first exception a handler raises requests the stop and is
// kept in `slot` (empty on entry; an attached caller made it and reads it
// after the return); after that the calling thread only waits. Returns the
// work's result; a panic of the work, or a thread that cannot start, is
// rethrown as Panic for `guarded`. The work must not touch Python objects.
template <typename Work>
auto interruptible(const run::Stop& stop, Ref& slot, Work&& work) {
  return run_worker(stop, std::forward<Work>(work), [&] {
    const PyGILState_STATE state = PyGILState_Ensure();
    if (PyErr_CheckSignals() < 0) {
      stop.request();  // before anything else; run_worker's own request then changes nothing
      slot = Ref(take_exception());
    }
    PyGILState_Release(state);
    return static_cast<bool>(slot);
  });
}

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A whole interruptible call from its stop handle on (attached on entry and
// exit): releases the interpreter, runs `work(stop)` (returning
// std::expected<T, error::Error>) on the worker, re-attaches, and decides in
// this order:
//   1. a signal handler raised while waiting: that exception is raised and
//      the work's result dropped, whatever it was, even when the work had
//      already finished;
//   2. the work returned a library error: raised through `raise`;
//   3. T is a std::optional and the work returned none (it stopped at its
//      stop handle without a result): TimeoutError `stopped_message`;
//   4. otherwise `convert(value)` (the optional's content when T is one),
//      a new reference or null with an error set, is returned.
// A panic of the work propagates to the caller's `guarded`.
template <typename Work, typename Convert>
PyObject* call_interruptible(const run::Stop& stop, Work&& work, Convert&& convert,
                             std::string_view stopped_message = {}) {
  Ref slot;
  auto result = detached([&] { return interruptible(stop, slot, std::forward<Work>(work)); });
  if (slot) {
    restore_exception(slot.release());
    return nullptr;
  }
  if (!result) return raise(result.error());
  using T = std::remove_cvref_t<decltype(*result)>;
  if constexpr (detail::IsOptional<T>::value) {
    if (!result->has_value()) {
      PyErr_SetString(PyExc_TimeoutError, std::string(stopped_message).c_str());
      return nullptr;
    }
    return convert(std::move(**result));
  } else {
    return convert(std::move(*result));
  }
}

}  // namespace quarnelite::python
