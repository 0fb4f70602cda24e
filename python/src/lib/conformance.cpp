// _conformance: the library's conformance cases computed in a scratch folder,
// handed over as dicts of texts for a replay through the other functions.
#include <filesystem>
#include <vector>

#include "errors.hpp"
#include "facade/conformance/cases.hpp"
#include "functions.hpp"
#include "guard.hpp"

namespace quarnelite::python {
namespace {

// The single parameter is required, so the scratch folder must always be given.
constexpr const char* parameters[] = {"scratch"};
constexpr Signature signature{"_conformance", parameters, 1};

// Builds a dict with five keys for one case. As with the other dict builders, the first failed put
// drops the dict and returns null.
PyObject* case_dict(const facade::conformance::Case& c) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  const bool ok = put(dict.get(), "name", to_python(c.name)) && put(dict.get(), "function", to_python(c.function)) &&
                  put(dict.get(), "args", to_python(c.args)) && put(dict.get(), "result", to_python(c.result)) &&
                  put(dict.get(), "ignore", to_python_list(c.ignore));
  return ok ? dict.release() : nullptr;
}

// The cases are computed inside detached into the scratch folder, and only after that are they
// turned into a list of dicts, in the order the facade returns them.
PyObject* conformance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<1> bound(signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    std::filesystem::path scratch;
    if (!bound.get(0, scratch)) return nullptr;
    auto cases = detached([&] { return facade::conformance::conformance(scratch); });
    if (!cases) return raise(cases.error());
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    // When a case's dict fails, the partly built list is dropped and null is returned with that
    // failure's exception set.
    for (const auto& c : *cases)
      if (!append(list.get(), case_dict(c))) return nullptr;
    return list.release();
  });
}

}  // namespace

PyMethodDef conformance_method{
    "_conformance", fastcall<conformance>(), METH_FASTCALL | METH_KEYWORDS,
    "_conformance(scratch)\n--\n\n"
    "The façade's conformance cases ([`facade::conformance`]), computed here: dicts of the case's\n"
    "name, function, arguments and result (JSON text each) and the members to ignore."};

}  // namespace quarnelite::python
