#pragma once
// Whole files: read all of a regular file, and replace a file atomically
// (a temporary file beside it, then a rename), so that no reader ever meets
// a half-written file. Errors are error::Io { path, the system's words }.
#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace quarnelite::file {

// The whole content of the regular file at `path`; a directory fails with
// the system's text for EISDIR, anything else that is not a regular file
// (a FIFO, a device) with "not a regular file", a path holding a NUL byte
// with "the path holds a NUL byte". Opening never blocks. A large file is
// read straight into its buffer.
Result<std::string> read_regular(const std::string& path);

// Writes `content` to a new temporary file beside `path`, syncs it, then
// renames it over `path`: the old file stays whole until the new one is
// complete, and no temporary file is left behind on failure. A path that is
// empty or ends in '/' fails with the system's text for EISDIR.
Status replace(const std::string& path, std::string_view content);

}  // namespace quarnelite::file
