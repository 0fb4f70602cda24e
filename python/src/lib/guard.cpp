#include "guard.hpp"

#include <atomic>

namespace quarnelite::python {
namespace {

std::atomic<PyObject*> panic_class{nullptr};

// The class, made once; racing threads keep the first one published.
PyObject* panic_exception() {
  if (PyObject* known = panic_class.load(std::memory_order_acquire)) return known;
  PyObject* made = PyErr_NewExceptionWithDoc(
      "quarnelite._quarnelite.PanicException",
      "A broken internal invariant of quarnelite: a bug, never a user error.", PyExc_BaseException, nullptr);
  if (!made) return nullptr;
  PyObject* expected = nullptr;
  if (!panic_class.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    Py_DECREF(made);
    return expected;
  }
  return made;  // kept for the life of the process
}

}  // namespace

void raise_panic(const std::string& message) {
  PyObject* type = panic_exception();
  if (!type) return;  // the failure to make the class is the error raised
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

}  // namespace quarnelite::python
