// circuit_spectrum, read_touchstone and write_touchstone: circuit spectra
// from JSON netlists, and S-parameters to and from Touchstone files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "errors.hpp"
#include "facade/circuit.hpp"
#include "facade/touchstone.hpp"
#include "functions.hpp"
#include "guard.hpp"
#include "spectrum_dict.hpp"

namespace quarnelite::python {
namespace {

// Both parameters are required, so the netlist must be given as JSON text.
constexpr const char* spectrum_parameters[] = {"netlist", "wavelength_um"};
constexpr Signature spectrum_signature{"circuit_spectrum", spectrum_parameters, 2};

// Binds and converts the arguments, computes the spectrum from the netlist inside detached, and
// turns the result into a dict with spectrum_dict. A binding or conversion failure returns null
// with its exception already set.
PyObject* circuit_spectrum(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<2> bound(spectrum_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    std::string netlist;
    Array<double, 1> wavelength_um;
    if (!bound.get(0, netlist) || !bound.get(1, wavelength_um)) return nullptr;
    auto spectrum = detached([&] { return facade::circuit::circuit_spectrum(netlist, wavelength_um.values); });
    if (!spectrum) return raise(spectrum.error());
    return spectrum_dict(std::move(*spectrum));
  });
}

// Both the path and the convention must be given; neither has a default.
constexpr const char* read_parameters[] = {"path", "convention"};
constexpr Signature read_signature{"read_touchstone", read_parameters, 2};

PyObject* read_touchstone(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<2> bound(read_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    // The path conversion refuses bytes and any name that holds a NUL byte before the file is
    // touched.
    std::filesystem::path path;
    std::string convention;
    if (!bound.get(0, path) || !bound.get(1, convention)) return nullptr;
    // Both the reading of the file and the parsing of its contents happen inside detached, on C++
    // copies of the path and the convention.
    auto spectrum = detached([&] { return facade::read_touchstone(path.native(), convention); });
    if (!spectrum) return raise(spectrum.error());
    return spectrum_dict(std::move(*spectrum));
  });
}

// required equals the parameter count, so all six must be passed, including significant_digits.
constexpr const char* write_parameters[] = {"path", "ports", "wavelength_um", "s", "convention", "significant_digits"};
// With required equal to the count, bind reports a short call as missing arguments rather than as
// a range of accepted counts.
constexpr Signature write_signature{"write_touchstone", write_parameters, 6};

// "s must have the shape (nλ, n, n) = (..), not [a, b, c]"; null.
PyObject* wrong_shape(std::size_t count, std::size_t n, const std::array<std::size_t, 3>& shape) {
  const std::string text = fmt::format("s must have the shape (nλ, n, n) = ({}, {}, {}), not [{}, {}, {}]", count, n,
                                       n, shape[0], shape[1], shape[2]);
  PyErr_SetString(PyExc_ValueError, text.c_str());
  return nullptr;
}

PyObject* write_touchstone(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<6> bound(write_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    std::filesystem::path path;
    std::vector<std::string> ports;
    // The Unread parameters record only an array's dtype, dimension count and shape; their
    // elements are copied later by read.
    Unread<double, 1> wavelength_um;
    Unread<std::complex<double>, 3> s;
    std::string convention;
    std::optional<std::uint64_t> significant_digits;
    if (!bound.get(0, path) || !bound.get(1, ports) || !bound.get(2, wavelength_um) || !bound.get(3, s) ||
        !bound.get(4, convention) || !bound.get(5, significant_digits))
      return nullptr;
    // The shape before anything is copied; checked again on the copies, which
    // are what the library sees.
    const std::size_t count = wavelength_um.shape[0], n = ports.size();
    // For example, 101 wavelengths and ports ["a", "b"] make the expected shape (101, 2, 2).
    const std::array<std::size_t, 3> wanted{count, n, n};
    // Rejecting here means a wrongly shaped s is refused before either array's elements are
    // copied.
    if (s.shape != wanted) return wrong_shape(count, n, s.shape);
    Array<double, 1> wavelengths;
    Array<std::complex<double>, 3> values;
    // read converts the same objects again, which re-runs the dtype and dimension checks and takes
    // the copies.
    if (!read(wavelength_um, wavelengths) || !read(s, values)) return nullptr;
    // The second test compares s against the copied wavelength count and not against count,
    // because the copies are what go to the library.
    if (values.shape != std::array<std::size_t, 3>{wavelengths.shape[0], n, n})
      return wrong_shape(wavelengths.shape[0], n, values.shape);
    // make can still refuse the data, for example on the port names, and its error is raised like
    // any other library error.
    auto spectrum = facade::Spectrum::make(std::move(ports), std::move(wavelengths.values), std::move(values.values));
    if (!spectrum) return raise(spectrum.error());
    // Only the writing of the file runs inside detached; spectrum is passed by reference and
    // outlives the call.
    auto written = detached(
        [&] { return facade::write_touchstone(path.native(), *spectrum, convention, significant_digits); });
    if (!written) return raise(written.error());
    // A successful write returns None.
    Py_RETURN_NONE;
  });
}

}  // namespace

PyMethodDef circuit_spectrum_method{
    "circuit_spectrum", fastcall<circuit_spectrum>(), METH_FASTCALL | METH_KEYWORDS,
    "circuit_spectrum(netlist, wavelength_um)\n--\n\n"
    "A circuit's spectrum from its netlist as JSON.\n\n"
    "A `touchstone` instance's file is opened as written, relative to the working\n"
    "directory; a FIFO, a device, a directory or a name holding a NUL byte is\n"
    "refused without being read."};

PyMethodDef read_touchstone_method{
    "read_touchstone", fastcall<read_touchstone>(), METH_FASTCALL | METH_KEYWORDS,
    "read_touchstone(path, convention)\n--\n\n"
    "A Touchstone file's S-parameters."};

PyMethodDef write_touchstone_method{
    "write_touchstone", fastcall<write_touchstone>(), METH_FASTCALL | METH_KEYWORDS,
    "write_touchstone(path, ports, wavelength_um, s, convention, significant_digits)\n--\n\n"
    "Writes S-matrices `(nλ, n, n)` to a Touchstone file.\n\n"
    "The text goes to a temporary file beside the file and is renamed into place, so a failure\n"
    "keeps any file already there. A replaced file keeps its permission bits, and its owner and\n"
    "group where the process may set them (extended attributes and ACL entries beyond the bits\n"
    "are not kept); a file the caller may not write is refused. A symbolic link is written\n"
    "through to the file it ends at and stays a link. The rename puts a new file under the\n"
    "name: another hard link to the old file keeps the old content."};

}  // namespace quarnelite::python
