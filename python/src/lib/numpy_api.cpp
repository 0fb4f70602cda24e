/*
 * Imports NumPy's C table on the first numpy_ready call, and the define before python.hpp makes
 * this the one file that defines that table. A failure becomes a panic carrying the import error's
 * text, and a later call retries.
 */
#define QUARNELITE_NUMPY_DEFINE_TABLE
#include "python.hpp"

#include <string>

#include "guard.hpp"
#include "once.hpp"

namespace quarnelite::python {
namespace {

Once imported;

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
  return imported.run([] {
    if (_import_array() == 0) return true;
    raise_panic("NumPy's C interface is unavailable: " + take_error_text());
    return false;
  });
}

}  // namespace quarnelite::python
