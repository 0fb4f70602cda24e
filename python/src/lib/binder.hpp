#pragma once
// Binding of a fast call's arguments to a function's parameters by position
// and keyword, with the interpreter's own TypeError wording. Every parameter
// is positional-or-keyword; the trailing ones may have the default None.
#include <cstddef>
#include <span>

#include "python.hpp"

namespace quarnelite::python {

struct Signature {
  const char* name;                          // the function's name
  std::span<const char* const> parameters;   // in declaration order
  std::size_t required;                      // the leading parameters without a default
};

// Fills bound[i] (size: the parameter count) with a borrowed reference to the
// argument of parameter i, or null when it was not passed (so it takes its
// default None). On a mismatch sets TypeError and returns false; the checks
// run in the interpreter's order: keywords, then the positional count, then
// the missing parameters.
bool bind(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          std::span<PyObject*> bound);

}  // namespace quarnelite::python
