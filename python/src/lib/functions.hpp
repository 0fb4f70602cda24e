#pragma once
// The module's functions, one method definition each, in the order the
// execution step adds them; and what their bodies share.
#include <array>
#include <cstddef>

#include "binder.hpp"
#include "convert.hpp"

namespace quarnelite::python {

extern PyMethodDef materials_method;
extern PyMethodDef refractive_index_method;
extern PyMethodDef group_index_method;
extern PyMethodDef slab_modes_method;
extern PyMethodDef vector_modes_method;
extern PyMethodDef check_job_method;
extern PyMethodDef run_job_method;
extern PyMethodDef fdfd_s_parameters_method;
extern PyMethodDef circuit_spectrum_method;
extern PyMethodDef read_touchstone_method;
extern PyMethodDef write_touchstone_method;
extern PyMethodDef conformance_method;

// A METH_FASTCALL | METH_KEYWORDS function as the PyCFunction a method
// definition holds.
template <auto F>
PyCFunction fastcall() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

// The bound arguments of one call: get(i, out) converts parameter i into its
// owned value, adding the parameter's note to a refusal.
template <std::size_t N>
class Bound {
 public:
  explicit Bound(const Signature& signature) : signature_(signature) {}
  bool bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return python::bind(signature_, args, nargs, kwnames, objects_);
  }
  template <typename T>
  bool get(std::size_t i, T& out) const {
    return parameter(signature_.parameters[i], objects_[i], out);
  }

 private:
  const Signature& signature_;
  std::array<PyObject*, N> objects_{};
};

}  // namespace quarnelite::python
