// slab_modes: the guided modes of a three-layer slab; vector_modes: the
// full-vector modes of a cross-section, on the interruptible worker.
#include <complex>
#include <cstdint>
#include <optional>
#include <string>

#include "errors.hpp"
#include "facade/slab_modes.hpp"
#include "facade/vector_modes.hpp"
#include "format/number.hpp"
#include "functions.hpp"
#include "guard.hpp"
#include "interruptible.hpp"

namespace quarnelite::python {
namespace {

// Positional order of slab_modes; the indexes in the get calls follow it, and the 7 in the
// Signature equals its length.
constexpr const char* slab_parameters[] = {"below",        "core",          "above", "thickness_um",
                                           "polarization", "wavelength_um", "x_um"};
constexpr Signature slab_signature{"slab_modes", slab_parameters, 7};

// Takes the mode by non-const reference because its x_um and field vectors are moved into arrays
// that own their buffers. After the first failed put the remaining values are not made, and Ref
// releases the partial dict.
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
    // Left uninitialised; each is written by its get, and the || chain returns before any
    // unwritten one could be used.
    double below, core, above, thickness_um, wavelength_um;
    std::string polarization;
    Array<double, 1> x_um;
    if (!bound.get(0, below) || !bound.get(1, core) || !bound.get(2, above) || !bound.get(3, thickness_um) ||
        !bound.get(4, polarization) || !bound.get(5, wavelength_um) || !bound.get(6, x_um))
      return nullptr;
    // x_um.values is the owned copy, so the solve touches no Python object while detached.
    auto modes = detached([&] {
      return facade::slab_modes(below, core, above, thickness_um, polarization, wavelength_um, x_um.values);
    });
    if (!modes) return raise(modes.error());
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    // append steals each dict and fails on a null one, so a failed dict ends the loop with its
    // error set and Ref releases the partial list.
    for (auto& mode : *modes)
      if (!append(list.get(), slab_mode_dict(mode))) return nullptr;
    return list.release();
  });
}

constexpr const char* vector_parameters[] = {"x_um",  "y_um",       "permittivity", "wavelength_um", "count",
                                             "near_index", "boundaries", "pml_um",  "pml_strength", "timeout_s"};
constexpr Signature vector_signature{"vector_modes", vector_parameters, 10};

// One component as a (ny, nx) array over its own buffer.
PyObject* field_array(std::vector<std::complex<double>>&& values, std::size_t ny, std::size_t nx) {
  // reshape steals flat, so no Ref holds it; a null flat returns null with to_array's error still
  // set.
  const std::size_t shape[] = {ny, nx};
  PyObject* flat = to_array(std::move(values));
  return flat ? reshape(flat, shape) : nullptr;
}

PyObject* vector_mode_dict(facade::VectorMode& mode) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  // Sizes are read before x_um and y_um are moved out below, since a moved-from vector's size is
  // unspecified. Each field is shaped (len(y_um), len(x_um)) of the mode: with 3 y values and 4 x
  // values, 12 values become a (3, 4) array.
  const std::size_t ny = mode.y_um.size(), nx = mode.x_um.size();
  const bool ok = put(dict.get(), "effective_index", to_python(mode.effective_index)) &&
                  put(dict.get(), "te_fraction", to_python(mode.te_fraction)) &&
                  put(dict.get(), "x_um", to_array(std::move(mode.x_um))) &&
                  put(dict.get(), "y_um", to_array(std::move(mode.y_um))) &&
                  put(dict.get(), "ex", field_array(std::move(mode.ex), ny, nx)) &&
                  put(dict.get(), "ey", field_array(std::move(mode.ey), ny, nx)) &&
                  put(dict.get(), "ez", field_array(std::move(mode.ez), ny, nx)) &&
                  put(dict.get(), "hx", field_array(std::move(mode.hx), ny, nx)) &&
                  put(dict.get(), "hy", field_array(std::move(mode.hy), ny, nx)) &&
                  put(dict.get(), "hz", field_array(std::move(mode.hz), ny, nx));
  return ok ? dict.release() : nullptr;
}

PyObject* vector_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<10> bound(vector_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    Array<double, 1> x_um, y_um;
    Array<std::complex<double>, 2> permittivity;
    double wavelength_um, pml_strength;
    std::uint64_t count;
    std::optional<double> near_index, timeout_s;
    std::array<std::string, 4> boundaries;
    std::array<double, 4> pml_um;
    if (!bound.get(0, x_um) || !bound.get(1, y_um) || !bound.get(2, permittivity) || !bound.get(3, wavelength_um) ||
        !bound.get(4, count) || !bound.get(5, near_index) || !bound.get(6, boundaries) || !bound.get(7, pml_um) ||
        !bound.get(8, pml_strength) || !bound.get(9, timeout_s))
      return nullptr;
    // x_um and y_um are taken as cell edges: n values make n - 1 cells, and an empty array gives 0
    // rather than wrapping. With 5 x values and 3 y values, permittivity must be (2, 4); a (3, 4)
    // array gives "permittivity must have one value per cell, shape (ny, nx) = (2, 4), not [3,
    // 4]".
    const std::size_t nx = x_um.values.empty() ? 0 : x_um.values.size() - 1;
    const std::size_t ny = y_um.values.empty() ? 0 : y_um.values.size() - 1;
    // The values are moved into the section before the shape check; permittivity.shape is a
    // separate member the move leaves intact, so the check still reads the argument's sizes.
    auto section = facade::CrossSection::make(std::move(x_um.values), std::move(y_um.values),
                                              std::move(permittivity.values));
    if (permittivity.shape[0] != ny || permittivity.shape[1] != nx) {
      const std::string message = "permittivity must have one value per cell, shape (ny, nx) = (" +
                                  std::to_string(ny) + ", " + std::to_string(nx) + "), not [" +
                                  std::to_string(permittivity.shape[0]) + ", " +
                                  std::to_string(permittivity.shape[1]) + "]";
      PyErr_SetString(PyExc_ValueError, message.c_str());
      return nullptr;
    }
    // Boundary and PML settings are assigned on the section after it is made, not passed to make.
    section.boundaries = std::move(boundaries);
    section.pml_um = pml_um;
    section.pml_strength = pml_strength;
    // Called after every argument check, so the deadline counts from just before the solve is
    // released.
    const auto stop = stop_after(timeout_s);
    if (!stop) return nullptr;
    // Raised as TimeoutError only when the solve returns no modes at its stop handle.
    // format::shortest gives 2.5 for timeout_s=2.5, making "the mode solve stopped at its timeout,
    // 2.5 s".
    const std::string stopped =
        "the mode solve stopped at its timeout, " + format::shortest(timeout_s.value_or(0.0)) + " s";
    return call_interruptible(
        *stop,
        [&](const run::Stop& handle) {
          // section and the other captures are owned values, so the worker touches no Python
          // object.
          return facade::vector_modes(section, wavelength_um, static_cast<std::size_t>(count), near_index, handle);
        },
        [](std::vector<facade::VectorMode>&& modes) -> PyObject* {
          Ref list(PyList_New(0));
          if (!list) return nullptr;
          for (auto& mode : modes)
            if (!append(list.get(), vector_mode_dict(mode))) return nullptr;
          return list.release();
        },
        stopped);
  });
}

}  // namespace

PyMethodDef slab_modes_method{
    "slab_modes", fastcall<slab_modes>(),
    METH_FASTCALL | METH_KEYWORDS,
    "slab_modes(below, core, above, thickness_um, polarization, wavelength_um, x_um)\n--\n\n"
    "A slab's guided modes, each a dict."};

PyMethodDef vector_modes_method{
    "vector_modes", fastcall<vector_modes>(),
    METH_FASTCALL | METH_KEYWORDS,
    "vector_modes(x_um, y_um, permittivity, wavelength_um, count, near_index, boundaries, pml_um, pml_strength, "
    "timeout_s)\n--\n\n"
    "A cross-section's full-vector modes, each a dict with its fields as `(ny, nx)` arrays."};

}  // namespace quarnelite::python
