// quarnelite._quarnelite_testing: the binding layer's converters and shared
// operations exposed one by one, built from the same sources as the
// extension module, so that pytest can drive each of them directly; and its
// run_job beside a limit on the kernels' instruction set.
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <variant>

#include "convert.hpp"
#include "format/number.hpp"
#include "functions.hpp"
#include "guard.hpp"
#include "interruptible.hpp"
#include "isa/isa.hpp"
#include "job_source.hpp"
#include "spectrum_dict.hpp"

namespace quarnelite::python {
namespace {

constexpr const char* value_parameter[] = {"value"};

// name(value): converts `value` as kind T and returns what Result makes of it.
template <typename T, PyObject* (*Result)(T&&), const char* Name>
PyObject* one(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature signature{Name, value_parameter, 1};
  return guarded([&]() -> PyObject* {
    Bound<1> bound(signature);
    T value{};
    if (!bound.bind(args, nargs, kwnames) || !bound.get(0, value)) return nullptr;
    return Result(std::move(value));
  });
}

PyObject* path_result(std::filesystem::path&& path) { return to_python_path(path); }
PyObject* list_result(std::vector<std::string>&& texts) { return to_python_list(texts); }
PyObject* texts_result(std::array<std::string, 4>&& texts) {
  return to_python_list(std::vector<std::string>(texts.begin(), texts.end()));
}
PyObject* floats_result(std::array<double, 4>&& v) { return Py_BuildValue("[dddd]", v[0], v[1], v[2], v[3]); }
PyObject* vector_result(Array<double, 1>&& a) { return to_array(std::move(a.values)); }
PyObject* cube_result(Array<std::complex<double>, 3>&& a) { return reshape(to_array(std::move(a.values)), a.shape); }

constexpr char path_name[] = "path";
constexpr char text_list_name[] = "text_list";
constexpr char four_texts_name[] = "four_texts";
constexpr char four_floats_name[] = "four_floats";
constexpr char float64_vector_name[] = "float64_vector";
constexpr char complex128_cube_name[] = "complex128_cube";

// job_source(path, text, format) -> ("path", Path) or ("text", text, format).
constexpr const char* job_source_parameters[] = {"path", "text", "format"};
constexpr Signature job_source_signature{"job_source", job_source_parameters, 3};

PyObject* job_source_call(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<3> bound(job_source_signature);
    std::optional<std::filesystem::path> path;
    std::optional<std::string> text;
    std::string format;
    if (!bound.bind(args, nargs, kwnames) || !bound.get(0, path) || !bound.get(1, text) || !bound.get(2, format))
      return nullptr;
    auto source = job_source(std::move(path), std::move(text), std::move(format));
    if (!source) return nullptr;
    if (auto* file = std::get_if<std::filesystem::path>(&source->from)) {
      Ref result(to_python_path(*file));
      return result ? Py_BuildValue("(sO)", "path", result.get()) : nullptr;
    }
    const auto& given = std::get<facade::JobSource::Text>(source->from);
    Ref text_object(to_python(given.text));
    Ref format_object(to_python(given.format));
    if (!text_object || !format_object) return nullptr;
    return Py_BuildValue("(sOO)", "text", text_object.get(), format_object.get());
  });
}

// spectrum_dict(ports, wavelength_um, s): s flat, so that a length that does
// not fit (nλ, n, n) reaches the reshape.
constexpr const char* spectrum_parameters[] = {"ports", "wavelength_um", "s"};
constexpr Signature spectrum_signature{"spectrum_dict", spectrum_parameters, 3};

PyObject* spectrum_dict_call(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<3> bound(spectrum_signature);
    facade::Spectrum spectrum;
    Array<double, 1> wavelengths;
    Array<std::complex<double>, 1> s;
    if (!bound.bind(args, nargs, kwnames) || !bound.get(0, spectrum.ports) || !bound.get(1, wavelengths) ||
        !bound.get(2, s))
      return nullptr;
    spectrum.wavelength_um = std::move(wavelengths.values);
    spectrum.s = std::move(s.values);
    return spectrum_dict(std::move(spectrum));
  });
}

// wait(seconds, timeout_s, ending=None): work on the interruptible worker
// that polls its stop handle every millisecond for `seconds` and ends with
// why it ended: "finished", "requested" or "timeout". `ending` picks what the
// work then returns, to reach each outcome of the call: None, that text;
// "error", an invalid-value error ("wait", "ended: {why}"); "stopped", no
// value when it was stopped; "panic", a panic.
constexpr const char* wait_parameters[] = {"seconds", "timeout_s", "ending"};
constexpr Signature wait_signature{"wait", wait_parameters, 2};

// Why the last wait's work ended, kept even when the call raised.
std::atomic<const char*> last_wait{"none"};

PyObject* wait(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<3> bound(wait_signature);
    double seconds = 0;
    std::optional<double> timeout_s;
    std::optional<std::string> ending;
    if (!bound.bind(args, nargs, kwnames) || !bound.get(0, seconds) || !bound.get(1, timeout_s) ||
        !bound.get(2, ending))
      return nullptr;
    const std::string how = ending.value_or("reason");
    std::optional<run::Stop> stop = stop_after(timeout_s);
    if (!stop) return nullptr;
    auto work = [&](const run::Stop& handle) -> Result<std::optional<std::string>> {
      using Clock = std::chrono::steady_clock;
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      const char* why = "finished";
      while (Clock::now() < end) {
        if (const auto reason = handle.reason()) {
          why = *reason == run::StopReason::Requested ? "requested" : "timeout";
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      last_wait.store(why);
      if (how == "panic") panic("the wait's work broke an invariant");
      if (how == "error") return std::unexpected(error::Error::invalid("wait", std::string("ended: ") + why));
      if (how == "stopped" && why != std::string_view("finished")) return std::optional<std::string>();
      return std::optional<std::string>(why);
    };
    const std::string stopped = "the wait stopped at its timeout, " + format::shortest(timeout_s.value_or(0)) + " s";
    return call_interruptible(
        *stop, work, [](std::string&& why) { return to_python(why); }, stopped);
  });
}

PyObject* last_wait_call(PyObject*, PyObject*) { return PyUnicode_FromString(last_wait.load()); }

// released(): nothing done with the interpreter released, the plain release
// that an interruptible call is measured against.
PyObject* released(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    detached([] { return 0; });
    Py_RETURN_NONE;
  });
}

// set_isa_limit(level): this module's kernels (not those of _quarnelite, which
// holds its own copy of the core) run at most at `level`, "x86-64-v2",
// "x86-64-v3" or "x86-64-v4"; returns the level they now run at.
constexpr const char* isa_parameters[] = {"level"};
constexpr Signature isa_signature{"set_isa_limit", isa_parameters, 1};

PyObject* set_isa_limit(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<1> bound(isa_signature);
    std::string level;
    if (!bound.bind(args, nargs, kwnames) || !bound.get(0, level)) return nullptr;
    for (isa::Level limit : {isa::Level::v2, isa::Level::v3, isa::Level::v4}) {
      if (isa::name(limit) != level) continue;
      isa::set_limit(limit);
      return to_python(isa::name(isa::current()));
    }
    return raise(error::Error::invalid("level", "must be x86-64-v2, x86-64-v3 or x86-64-v4, not " + level));
  });
}

// isa(): (the processor's level, the level the kernels run at, whether this
// build has variants to choose from).
PyObject* isa_call(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    Ref supported(to_python(isa::name(isa::supported())));
    Ref current(to_python(isa::name(isa::current())));
    if (!supported || !current) return nullptr;
    return Py_BuildValue("(OOO)", supported.get(), current.get(), isa::variants_built() ? Py_True : Py_False);
  });
}

constexpr int fast = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef methods[] = {
    {"path", fastcall<one<std::filesystem::path, path_result, path_name>>(), fast,
     "path(value)\n--\n\nA path argument back as a pathlib.Path."},
    {"text_list", fastcall<one<std::vector<std::string>, list_result, text_list_name>>(), fast,
     "text_list(value)\n--\n\nA text list argument back as a list."},
    {"four_texts", fastcall<one<std::array<std::string, 4>, texts_result, four_texts_name>>(), fast,
     "four_texts(value)\n--\n\nA four-texts argument back as a list."},
    {"four_floats", fastcall<one<std::array<double, 4>, floats_result, four_floats_name>>(), fast,
     "four_floats(value)\n--\n\nA four-floats argument back as a list."},
    {"float64_vector", fastcall<one<Array<double, 1>, vector_result, float64_vector_name>>(), fast,
     "float64_vector(value)\n--\n\nA copy of a one-dimensional float64 array argument."},
    {"complex128_cube", fastcall<one<Array<std::complex<double>, 3>, cube_result, complex128_cube_name>>(), fast,
     "complex128_cube(value)\n--\n\nA copy of a three-dimensional complex128 array argument."},
    {"job_source", fastcall<job_source_call>(), fast,
     "job_source(path, text, format)\n--\n\nThe job source as (\"path\", Path) or (\"text\", text, format)."},
    {"spectrum_dict", fastcall<spectrum_dict_call>(), fast,
     "spectrum_dict(ports, wavelength_um, s)\n--\n\nThe spectrum dict of the given flat spectrum."},
    {"wait", fastcall<wait>(), fast,
     "wait(seconds, timeout_s, ending=None)\n--\n\nWork on the interruptible worker: why it ended."},
    {"last_wait", last_wait_call, METH_NOARGS, "last_wait()\n--\n\nWhy the last wait's work ended."},
    {"released", released, METH_NOARGS, "released()\n--\n\nReleases the interpreter and does nothing."},
    {"set_isa_limit", fastcall<set_isa_limit>(), fast,
     "set_isa_limit(level)\n--\n\nThis module's kernels run at most at `level`: the level they now run at."},
    {"isa", isa_call, METH_NOARGS,
     "isa()\n--\n\n(the processor's level, the kernels' level, whether the build has variants)."},
    {nullptr, nullptr, 0, nullptr},
};

// Adds the extension module's run_job, so that a job runs at this module's
// instruction-set limit.
int execute(PyObject* module) {
  Ref name(PyModule_GetNameObject(module));
  if (!name) return -1;
  Ref function(PyCMethod_New(&run_job_method, module, name.get(), nullptr));
  if (!function) return -1;
  return PyObject_SetAttrString(module, "run_job", function.get());
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
#ifdef Py_mod_multiple_interpreters
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_quarnelite_testing", "", 0, methods, slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace quarnelite::python

PyMODINIT_FUNC PyInit__quarnelite_testing() { return PyModuleDef_Init(&quarnelite::python::definition); }
