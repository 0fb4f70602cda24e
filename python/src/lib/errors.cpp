/*
 * Turns a library error into the Python object to raise. keyword_arguments takes the class name
 * from the error's variant and packs that variant's fields into a dict. exception imports
 * quarnelite.errors, looks the class up and calls it with the message and that dict. raise then
 * sets the result as the pending exception. When the keyword dict, the import, the lookup or the
 * call fails, fallback turns the pending exception into text with describe_pending and builds a
 * RuntimeError instance from the message and that text instead.
 */
#include "errors.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "convert.hpp"

namespace quarnelite::python {
namespace {

// The class name and keyword arguments of each variant.
struct Mapping {
  const char* class_name;
  Ref keywords;  // a dict, or null after a failed insertion
};

Mapping keyword_arguments(const error::Error& error) {
  Ref keywords(PyDict_New());
  // A null dict leaves its error pending, and the empty class name is never looked up: exception
  // sees null keywords and goes straight to fallback.
  if (!keywords) return {"", Ref()};
  PyObject* dict = keywords.get();
  bool ok = true;
  const char* name = std::visit(
      [&](const auto& v) -> const char* {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, error::InvalidValue>) {
          // put steals each value, a null one included, and && stops at the first failure, so
          // later fields are not converted and ok ends up false.
          ok = put(dict, "what", to_python(v.what)) && put(dict, "reason", to_python(v.reason));
          return "InvalidValue";
        } else if constexpr (std::is_same_v<V, error::OutsideValidity>) {
          ok = put(dict, "material", to_python(v.material)) && put(dict, "wavelength_um", to_python(v.wavelength_um)) &&
               put(dict, "shortest_um", to_python(v.shortest_um)) && put(dict, "longest_um", to_python(v.longest_um));
          return "OutsideValidity";
        } else if constexpr (std::is_same_v<V, error::Io>) {
          ok = put(dict, "path", to_python(v.path)) && put(dict, "reason", to_python(v.reason));
          return "IoError";
        } else if constexpr (std::is_same_v<V, error::Parse>) {
          ok = put(dict, "what", to_python(v.what)) && put(dict, "reason", to_python(v.reason));
          return "ParseError";
        } else if constexpr (std::is_same_v<V, error::Netlist>) {
          // Netlist, like Farm below, adds no keyword arguments, so its class is called with the
          // message alone.
          return "NetlistError";
        } else if constexpr (std::is_same_v<V, error::Gpu>) {
          ok = put(dict, "reason", to_python(v.reason));
          return "GpuError";
        } else {
          // Makes any further variant a compile error here until it gets its own branch.
          static_assert(std::is_same_v<V, error::Farm>);
          return "Error";
        }
      },
      error.variant());
  // Dropping a half-filled dict sends exception to fallback, with the insertion's error still
  // pending for describe_pending.
  if (!ok) keywords = Ref();
  return {name, std::move(keywords)};
}

// "{qualified type name}: {str(exception)}" of the pending exception, which
// is cleared.
std::string describe_pending() {
  Ref failure(take_exception());
  if (!failure) return "unknown failure";
  std::string out;
  if (Ref type_name{PyType_GetQualName(Py_TYPE(failure.get()))}) {
    if (const char* text = PyUnicode_AsUTF8(type_name.get())) out = text;
  }
  // Clears any error from the name lookup so PyObject_Str starts with none pending; a failed
  // lookup leaves the name empty, giving ": text".
  PyErr_Clear();
  Ref text(PyObject_Str(failure.get()));
  const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (utf8) {
    out += ": ";
    out += utf8;
  } else {
    out += ": <exception str() failed>";
  }
  // Leaves nothing pending, so the RuntimeError call in fallback starts clean.
  PyErr_Clear();
  return out;
}

PyObject* fallback(const std::string& message) {
  const std::string text = message + " (and quarnelite.errors failed: " + describe_pending() + ")";
  // Makes the instance without raising it; "s#" passes the text's length explicitly.
  return PyObject_CallFunction(PyExc_RuntimeError, "s#", text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace

PyObject* exception(const error::Error& error) {
  const std::string message = error.message();
  auto [class_name, keywords] = keyword_arguments(error);
  if (!keywords) return fallback(message);
  Ref module_name(PyUnicode_FromString("quarnelite.errors"));
  // This failure, and those of the message text and argument tuple, return null without going
  // through fallback.
  if (!module_name) return nullptr;
  Ref module(PyImport_Import(module_name.get()));
  if (!module) return fallback(message);
  Ref cls(PyObject_GetAttrString(module.get(), class_name));
  if (!cls) return fallback(message);
  Ref text(to_python(message));
  if (!text) return nullptr;
  Ref args(PyTuple_Pack(1, text.get()));
  if (!args) return nullptr;
  // The message is the single positional argument; the variant's fields go as keywords.
  PyObject* instance = PyObject_Call(cls.get(), args.get(), keywords.get());
  if (!instance) return fallback(message);
  return instance;
}

PyObject* raise(const error::Error& error) {
  Ref object(exception(error));
  if (!object) return nullptr;
  // Whatever the class call returned is raised as a raise statement would raise it, so raise
  // always leaves an error set.
  if (PyExceptionInstance_Check(object.get())) {
    PyErr_SetObject(PyExceptionInstance_Class(object.get()), object.get());
  } else if (PyExceptionClass_Check(object.get())) {
    PyErr_SetNone(object.get());
  } else {
    PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
  }
  return nullptr;
}

}  // namespace quarnelite::python
