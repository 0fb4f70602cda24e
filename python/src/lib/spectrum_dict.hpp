#pragma once
// The dict of an S-parameter spectrum, as circuit_spectrum, read_touchstone
// and the conformance cases return it.
#include "facade/spectrum.hpp"
#include "python.hpp"

namespace quarnelite::python {

// {"ports": list of str, "wavelength_um": float64 array (nλ,), "s": complex128
// array (nλ, n, n)} with n the number of ports, so s[k, i, j] is row i,
// column j at wavelength k. The arrays are made over the spectrum's own
// buffers (consumed; no copy). A new reference, or null with the Python error
// of the failed insertion or reshape (a flat s whose length is not nλ·n·n
// cannot be reshaped: ValueError from NumPy). Attached.
PyObject* spectrum_dict(facade::Spectrum&& spectrum);

}  // namespace quarnelite::python
