// check_job and run_job: a job named by path or text, checked without
// running, or run into a folder under runs_dir on the interruptible worker.
#include "errors.hpp"
#include "facade/jobs.hpp"
#include "functions.hpp"
#include "guard.hpp"
#include "interruptible.hpp"
#include "job_source.hpp"

namespace quarnelite::python {
namespace {

// Parameter names in positional order; get(i) reads by these indexes, and each Signature's count
// equals its array's length.
constexpr const char* check_parameters[] = {"path", "text", "format"};
constexpr Signature check_signature{"check_job", check_parameters, 3};
constexpr const char* run_parameters[] = {"path", "text", "format", "runs_dir", "timeout_s"};
constexpr Signature run_signature{"run_job", run_parameters, 5};

// The three job arguments of both functions as a job source, or null with
// the Python error set.
template <std::size_t N>
std::optional<facade::JobSource> source_of(const Bound<N>& bound) {
  // The job arguments are read in order and the first refusal stops the rest from being converted.
  // format is a plain str, so None or an omitted format is refused even when a path is given.
  std::optional<std::filesystem::path> path;
  std::optional<std::string> text;
  std::string format;
  if (!bound.get(0, path) || !bound.get(1, text) || !bound.get(2, format)) return std::nullopt;
  return job_source(std::move(path), std::move(text), std::move(format));
}

PyObject* check_job(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<3> bound(check_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    auto source = source_of(bound);
    if (!source) return nullptr;
    // The check runs with the interpreter released, using only the owned source.
    const Status checked = detached([&] { return facade::check_job(*source); });
    if (!checked) return raise(checked.error());
    Py_RETURN_NONE;
  });
}

PyObject* run_dict(facade::JobRun&& run) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  // events is moved so each text is freed as soon as its str exists.
  const bool ok = put(dict.get(), "dir", to_python_path(run.dir)) &&
                  put(dict.get(), "events", to_python_list(std::move(run.events))) &&
                  put(dict.get(), "stopped", run.stopped ? to_python(*run.stopped) : Py_NewRef(Py_None));
  return ok ? dict.release() : nullptr;
}

PyObject* run_job(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<5> bound(run_signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    auto source = source_of(bound);
    if (!source) return nullptr;
    std::filesystem::path runs_dir;
    std::optional<double> timeout_s;
    // runs_dir is not optional: an omitted one arrives as None and the path converter refuses it.
    if (!bound.get(3, runs_dir) || !bound.get(4, timeout_s)) return nullptr;
    // Made only after every argument is converted, so the deadline counts from just before the
    // interpreter is released.
    const auto stop = stop_after(timeout_s);
    if (!stop) return nullptr;
    return call_interruptible(
        *stop, [&](const run::Stop& handle) { return facade::run_job(*source, runs_dir, handle); }, run_dict);
  });
}

}  // namespace

// A first docstring line followed by "--" and a blank line is the form CPython exposes as
// __text_signature__ for inspect.
PyMethodDef check_job_method{"check_job", fastcall<check_job>(), METH_FASTCALL | METH_KEYWORDS,
                             "check_job(path, text, format)\n--\n\nChecks a job without running it."};

PyMethodDef run_job_method{
    "run_job", fastcall<run_job>(), METH_FASTCALL | METH_KEYWORDS,
    "run_job(path, text, format, runs_dir, timeout_s)\n--\n\n"
    "Runs a job into a folder under `runs_dir`: a dict of its folder, its events (JSON text,\n"
    "one each) and why it stopped early, if it did."};

}  // namespace quarnelite::python
