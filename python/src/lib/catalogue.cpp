// materials, refractive_index and group_index: the material catalogue.
#include "errors.hpp"
#include "facade/catalogue.hpp"
#include "functions.hpp"
#include "guard.hpp"

namespace quarnelite::python {
namespace {

// An absent optional value becomes None instead of a float.
PyObject* optional_float(const std::optional<double>& value) {
  if (value) return to_python(*value);
  Py_RETURN_NONE;
}

// Each put takes the value it is given, including a null from a failed conversion. The && chain
// stops at the first failure, and the dict is released to the caller only when every key was set.
PyObject* model_dict(const facade::IndexModelInfo& model) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  const bool ok = put(d, "id", to_python(model.id)) && put(d, "name", to_python(model.name)) &&
                  put(d, "default", to_python_bool(model.is_default)) && put(d, "axes", to_python_list(model.axes)) &&
                  put(d, "range_um", Py_BuildValue("(dd)", model.range_um.first, model.range_um.second)) &&
                  put(d, "temperature_k", optional_float(model.temperature_k)) &&
                  put(d, "composition", optional_float(model.composition)) &&
                  put(d, "accuracy", to_python(model.accuracy)) && put(d, "sources", to_python_list(model.sources));
  return ok ? dict.release() : nullptr;
}

// The models list is filled before the dict's keys, and put receives models.release(), which hands
// the list's ownership over to the dict.
PyObject* material_dict(const facade::MaterialInfo& material) {
  Ref dict(PyDict_New());
  Ref models(PyList_New(0));
  // A failure of either allocation returns null with the exception from PyDict_New or PyList_New
  // still pending.
  if (!dict || !models) return nullptr;
  for (const auto& model : material.models)
    if (!append(models.get(), model_dict(model))) return nullptr;
  PyObject* d = dict.get();
  const bool ok = put(d, "id", to_python(material.id)) && put(d, "name", to_python(material.name)) &&
                  put(d, "formula", to_python(material.formula)) && put(d, "models", models.release());
  return ok ? dict.release() : nullptr;
}

// Registered as METH_NOARGS, so both arguments are ignored. The list holds one dict per entry of
// facade::materials(), in that order.
PyObject* materials(PyObject*, PyObject*) {
  return guarded([&]() -> PyObject* {
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    for (const auto& material : facade::materials())
      if (!append(list.get(), material_dict(material))) return nullptr;
    return list.release();
  });
}

// One parameter list serves both functions, which is why they accept the same arguments and only
// their names and computations differ.
constexpr const char* index_parameters[] = {"material", "wavelength_um", "model",
                                            "axis",     "temperature_k", "composition"};
// required = 2 makes material and wavelength_um mandatory; the last four may be omitted, and their
// slots are then left empty.
constexpr Signature refractive_index_signature{"refractive_index", index_parameters, 2};
constexpr Signature group_index_signature{"group_index", index_parameters, 2};

// The shared course of refractive_index and group_index: bind, convert,
// release around `compute`, and turn its list into a 1-D array.
template <typename Compute>
PyObject* index_call(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     Compute compute) {
  return guarded([&]() -> PyObject* {
    // Six slots, one for each entry of index_parameters.
    Bound<6> bound(signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    std::string material;
    Array<double, 1> wavelengths;
    facade::IndexOptions options;
    // Converted in parameter order, so the first argument that fails to convert is the one whose
    // error gets reported.
    if (!bound.get(0, material) || !bound.get(1, wavelengths) || !bound.get(2, options.model) ||
        !bound.get(3, options.axis) || !bound.get(4, options.temperature_k) || !bound.get(5, options.composition))
      return nullptr;
    // The wavelengths were copied out of the ndarray into a std::vector during conversion, so
    // compute reads only C++ values.
    auto values = detached([&] { return compute(material, wavelengths.values, options); });
    // A failure in the library comes back as an error value, and raise turns it into a Python
    // exception.
    if (!values) return raise(values.error());
    // The result vector is moved into the new array's buffer, so it is not copied again.
    return to_array(std::move(*values));
  });
}

PyObject* refractive_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Only the signature, which supplies the name in error messages, and the facade function differ
  // from group_index.
  return index_call(refractive_index_signature, args, nargs, kwnames, facade::refractive_index);
}

PyObject* group_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return index_call(group_index_signature, args, nargs, kwnames, facade::group_index);
}

}  // namespace

PyMethodDef materials_method{"materials", materials, METH_NOARGS,
                             "materials()\n--\n\nThe catalogue's materials, each a dict, its models dicts."};

// The text before "--" in the docstring is the signature line that Python shows for the function.
PyMethodDef refractive_index_method{
    "refractive_index", fastcall<refractive_index>(), METH_FASTCALL | METH_KEYWORDS,
    "refractive_index(material, wavelength_um, model=None, axis=None, temperature_k=None, composition=None)\n--\n\n"
    "n + iκ of a material at each wavelength (µm)."};

PyMethodDef group_index_method{
    "group_index", fastcall<group_index>(), METH_FASTCALL | METH_KEYWORDS,
    "group_index(material, wavelength_um, model=None, axis=None, temperature_k=None, composition=None)\n--\n\n"
    "The bulk group index of a material at each wavelength (µm)."};

}  // namespace quarnelite::python
