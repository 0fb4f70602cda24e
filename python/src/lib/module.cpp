// The extension module `quarnelite._quarnelite`: multi-phase initialisation,
// no module state, and an execution step that sets `core_version` and adds
// the functions, each name also appended to `__all__`.
#include "functions.hpp"
#include "guard.hpp"
#include "version.hpp"

namespace quarnelite::python {
namespace {

// Appends `name` to the module's __all__ (made when missing), then sets the
// attribute; steals `value`.
bool add(PyObject* module, const char* name, PyObject* value) {
  Ref owned(value);
  if (!owned) return false;
  Ref all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  }
  Ref text(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return false;
  return PyObject_SetAttrString(module, name, owned.get()) == 0;
}

// The twelve functions, in the module's order.
PyMethodDef* const methods[] = {&materials_method,        &refractive_index_method,  &group_index_method,
                                 &slab_modes_method,       &vector_modes_method,      &check_job_method,
                                 &run_job_method,          &fdfd_s_parameters_method, &circuit_spectrum_method,
                                 &read_touchstone_method,  &write_touchstone_method,  &conformance_method};

int execute(PyObject* module) {
  PyObject* done = guarded([&]() -> PyObject* {
    if (!add(module, "core_version", PyUnicode_FromStringAndSize(quarnelite::version.data(), static_cast<Py_ssize_t>(quarnelite::version.size())))) return nullptr;
    Ref module_name(PyModule_GetNameObject(module));
    if (!module_name) return nullptr;
    for (PyMethodDef* method : methods) {
      Ref function(PyCMethod_New(method, module, module_name.get(), nullptr));
      if (!function) return nullptr;
      Ref name(PyObject_GetAttrString(function.get(), "__name__"));
      const char* text = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
      if (!text || !add(module, text, function.release())) return nullptr;
    }
    Py_RETURN_NONE;
  });
  if (!done) return -1;
  Py_DECREF(done);
  return 0;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
#ifdef Py_mod_multiple_interpreters
    // The process-wide caches (pathlib.Path, the panic class, NumPy's table)
    // hold one interpreter's objects: another interpreter's import must fail
    // cleanly rather than be handed them.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_quarnelite", "", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace quarnelite::python

PyMODINIT_FUNC PyInit__quarnelite() { return PyModuleDef_Init(&quarnelite::python::definition); }
