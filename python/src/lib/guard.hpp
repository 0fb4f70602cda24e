#pragma once
// No C++ exception crosses into the interpreter: every entry point runs
// inside `guarded`, which turns a library panic (or any other escaped C++
// exception) into the binding layer's panic exception, a BaseException
// subclass, and std::bad_alloc into MemoryError.
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "panic.hpp"
#include "python.hpp"

namespace quarnelite::python {

// Sets the panic exception, `quarnelite._quarnelite.PanicException`, with
// `message`. The class is made on first use and kept for the process.
void raise_panic(const std::string& message);

// Runs `f` (returning a new reference or null with an error set) and maps any
// C++ exception that escapes it. The caller is attached.
template <typename F>
PyObject* guarded(F&& f) noexcept {
  try {
    return std::forward<F>(f)();
  } catch (const Panic& panic) {
    raise_panic(panic.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& other) {
    raise_panic(other.what());
  } catch (...) {
    raise_panic("an unknown C++ exception");
  }
  return nullptr;
}

// Runs `f` with the interpreter released and re-attaches before returning or
// unwinding. `f` must not touch Python objects.
template <typename F>
decltype(auto) detached(F&& f) {
  struct Reattach {
    PyThreadState* state;
    ~Reattach() { PyEval_RestoreThread(state); }
  } reattach{PyEval_SaveThread()};
  return std::forward<F>(f)();
}

}  // namespace quarnelite::python
