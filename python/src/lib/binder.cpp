/*
 * Fills one slot per parameter from a fast call in three passes, and on the first mismatch sets a
 * TypeError and returns false. First the leading positional arguments fill the leading slots. Then
 * each keyword is matched against the parameter names and put into its slot, so a slot already
 * filled is a conflict. Last come the check on the positional count and the check for required
 * slots left empty. Slots still null afterwards are optional parameters that were not passed.
 */
#include "binder.hpp"

#include <string>
#include <vector>

#include "format/quote.hpp"
#include "panic.hpp"

namespace quarnelite::python {
namespace {

void type_error(const std::string& message) { PyErr_SetString(PyExc_TypeError, message.c_str()); }

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
std::string name_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Sets the separators, traced for three names: i=1 gives ", " and i=2 gives ", and ", so the
    // result is 'a', 'b', and 'c'; two names give 'a' and 'b'.
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

}  // namespace

bool bind(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          std::span<PyObject*> bound) {
  const std::size_t count = signature.parameters.size();
  expect(bound.size() == count, "binder: one slot per parameter");
  const std::string function = std::string(signature.name) + "()";
  const auto positional = static_cast<std::size_t>(nargs);
  // Positional arguments beyond the parameter count are not stored here; they are reported only
  // after the keywords have been checked, at the count test below.
  for (std::size_t i = 0; i < count; ++i) bound[i] = i < positional ? args[i] : nullptr;

  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // PyUnicode_AsUTF8 can fail with its own exception set, so the generic message is set only
    // when no error is pending yet.
    const char* text = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
    if (!text) {
      if (!PyErr_Occurred()) type_error(function + " keywords must be strings");
      return false;
    }
    std::size_t i = 0;
    while (i < count && std::string_view(signature.parameters[i]) != text) ++i;
    if (i == count) {
      type_error(function + " got an unexpected keyword argument '" + format::excerpt(text) + "'");
      return false;
    }
    // A non-null slot was filled either by a positional argument or by an earlier keyword of the
    // same name.
    if (bound[i]) {
      type_error(function + " got multiple values for argument '" + text + "'");
      return false;
    }
    // In a fast call the keyword values follow the positional ones in args, so keyword k sits at
    // index nargs + k.
    bound[i] = args[nargs + k];
  }

  if (positional > count) {
    const std::string given = std::to_string(positional) + (positional == 1 ? " was" : " were");
    if (signature.required == count)
      type_error(function + " takes " + std::to_string(count) + " positional argument" + (count == 1 ? "" : "s") +
                 " but " + given + " given");
    else
      type_error(function + " takes from " + std::to_string(signature.required) + " to " + std::to_string(count) +
                 " positional arguments but " + given + " given");
    return false;
  }

  std::vector<const char*> missing;
  // Only the leading `required` slots are checked, because a trailing slot that is still null
  // simply takes None.
  for (std::size_t i = 0; i < signature.required; ++i)
    if (!bound[i]) missing.push_back(signature.parameters[i]);
  if (!missing.empty()) {
    type_error(function + " missing " + std::to_string(missing.size()) + " required positional argument" +
               (missing.size() == 1 ? "" : "s") + ": " + name_list(missing));
    return false;
  }
  return true;
}

}  // namespace quarnelite::python
