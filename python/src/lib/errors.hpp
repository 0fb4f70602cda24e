#pragma once
// Library errors raised as Python exceptions: the class named after the
// error's variant is looked up in `quarnelite.errors` on every error (no
// cache, so a replaced module takes effect at once) and called with the
// error's message and the variant's fields as keyword arguments.
#include "error/error.hpp"
#include "python.hpp"

namespace quarnelite::python {

// The object to raise for `error` (a new reference): the class's instance,
// or a RuntimeError "{message} (and quarnelite.errors failed: {type}: {str})"
// when the import, the lookup, the keyword dict or the call fails. Null only
// when even that cannot be made (memory).
PyObject* exception(const error::Error& error);

// Raises `exception(error)` the way `raise` would: an instance as itself, a
// class as an instance made without arguments, anything else as TypeError.
// Always returns null, for `return raise(error);`.
PyObject* raise(const error::Error& error);

}  // namespace quarnelite::python
