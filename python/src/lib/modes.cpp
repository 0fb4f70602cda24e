// slab_modes: the guided modes of a three-layer slab.
#include "errors.hpp"
#include "facade/slab_modes.hpp"
#include "functions.hpp"
#include "guard.hpp"

namespace quarnelite::python {
namespace {

constexpr const char* slab_parameters[] = {"below",        "core",          "above", "thickness_um",
                                           "polarization", "wavelength_um", "x_um"};
constexpr Signature slab_signature{"slab_modes", slab_parameters, 7};

PyObject* slab_mode_dict(facade::SlabMode& mode) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  const bool ok = put(dict.get(), "polarization", to_python(mode.polarization)) &&
                  put(dict.get(), "order", to_python_count(mode.order)) &&
                  put(dict.get(), "effective_index", to_python(mode.effective_index)) &&
                  put(dict.get(), "x_um", to_array(std::move(mode.x_um))) &&
                  put(dict.get(), "field", to_array(std::move(mode.field)));
  return ok ? dict.release() : nullptr;
}

PyObject* slab_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<7> bound(slab_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    double below, core, above, thickness_um, wavelength_um;
    std::string polarization;
    Array<double, 1> x_um;
    if (!bound.get(0, below) || !bound.get(1, core) || !bound.get(2, above) || !bound.get(3, thickness_um) ||
        !bound.get(4, polarization) || !bound.get(5, wavelength_um) || !bound.get(6, x_um))
      return nullptr;
    auto modes = detached([&] {
      return facade::slab_modes(below, core, above, thickness_um, polarization, wavelength_um, x_um.values);
    });
    if (!modes) return raise(modes.error());
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    for (auto& mode : *modes)
      if (!append(list.get(), slab_mode_dict(mode))) return nullptr;
    return list.release();
  });
}

}  // namespace

PyMethodDef slab_modes_method{
    "slab_modes", fastcall<slab_modes>(),
    METH_FASTCALL | METH_KEYWORDS,
    "slab_modes(below, core, above, thickness_um, polarization, wavelength_um, x_um)\n--\n\n"
    "A slab's guided modes, each a dict."};

}  // namespace quarnelite::python
