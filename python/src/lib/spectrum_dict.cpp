/*
 * Builds the spectrum dict by inserting ports, wavelength_um and s in turn. n and the shape are
 * read before the buffers move into arrays, and the first failed insertion ends the chain and
 * drops the dict.
 */
#include "spectrum_dict.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "convert.hpp"

namespace quarnelite::python {

PyObject* spectrum_dict(facade::Spectrum&& spectrum) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  const std::size_t n = spectrum.ports.size();
  const std::array<std::size_t, 3> shape{spectrum.wavelength_um.size(), n, n};
  const bool ok = put(dict.get(), "ports", to_python_list(spectrum.ports)) &&
                  put(dict.get(), "wavelength_um", to_array(std::move(spectrum.wavelength_um))) &&
                  put(dict.get(), "s", reshape(to_array(std::move(spectrum.s)), shape));
  return ok ? dict.release() : nullptr;
}

}  // namespace quarnelite::python
