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

// Writes `content` to a new temporary file beside the target, syncs it, then
// renames it over the target: the old file stays whole until the new one is
// complete, and no temporary file is left behind on failure. The target is
// `path`, or, when `path` is a symbolic link, the file its links end at
// (replaced there; the links stay links). Only a regular file or nothing is
// replaced, in the reader's words: a directory fails with the system's text
// for EISDIR (so does a path that is empty or ends in '/'), anything else (a
// FIFO, a device, a socket) with "not a regular file". The check runs before
// the temporary file is made and again just before the rename. Every writer
// of the library's files goes through here.
//
// The temporary is named ".{name}.{pid}-{n}.tmp" after the target, its
// name part cut between characters so that the temporary's name is no
// longer than the target's or 96 bytes: every name the file system takes
// for the target can be written.
//
// An existing target that the caller could not open for writing is refused
// with the system's text (EACCES "Permission denied", EROFS, ...), although
// its folder would allow the rename. Where the folder refuses the temporary
// or the rename (EACCES, EPERM), the reason names the folder of the file
// written ("." for a path without one): "a new file can't be made in its
// folder {folder}: {the system's text}", or, for another user's file in a
// sticky folder, "its folder {folder} is sticky, so only the owner of the
// file or of the folder may replace it".
//
// A file replaced passes its permission bits to the new one (setuid, setgid
// and sticky as far as the system lets the process set them), and its owner
// and group where the process may give them (root may; an ordinary user may
// set a group of their own): the temporary is created 0600 and gets them
// before the rename, so it is never readable by more users than the old
// file. Extended attributes and ACL entries beyond the permission bits are
// not carried over. A new file gets the mode of any new file (0666 less the
// umask, or the folder's default ACL). The rename puts a new file under the
// target's name: another hard link to the old file keeps the old content,
// and the old file's other names are not written.
Status replace(const std::string& path, std::string_view content);

}  // namespace quarnelite::file
