#define QUARNELITE_NUMPY_DEFINE_TABLE
#include "python.hpp"

#include <atomic>
#include <string>
#include <thread>

#include "guard.hpp"

namespace quarnelite::python {
namespace {

// 0: not imported; 1: one thread is importing; 2: the table is published.
std::atomic<int> state{0};

// The text of the pending Python error, which is cleared.
std::string take_error_text() {
  Ref v(take_exception());
  if (!v) return "no error";
  Ref text(PyObject_Str(v.get()));
  if (!text) {
    PyErr_Clear();
    return "<exception str() failed>";
  }
  const char* utf8 = PyUnicode_AsUTF8(text.get());
  if (!utf8) {
    PyErr_Clear();
    return "<exception str() failed>";
  }
  return utf8;
}

}  // namespace

bool numpy_ready() {
  // Only the thread that wins the claim writes NumPy's table; the others wait
  // detached, so the import (which may itself detach) never waits on them.
  while (true) {
    int seen = state.load(std::memory_order_acquire);
    if (seen == 2) return true;
    if (seen == 0 && state.compare_exchange_strong(seen, 1, std::memory_order_acq_rel)) {
      if (_import_array() < 0) {
        const std::string reason = take_error_text();
        state.store(0, std::memory_order_release);
        raise_panic("NumPy's C interface is unavailable: " + reason);
        return false;
      }
      state.store(2, std::memory_order_release);
      return true;
    }
    Py_BEGIN_ALLOW_THREADS;
    std::this_thread::yield();
    Py_END_ALLOW_THREADS;
  }
}

}  // namespace quarnelite::python
