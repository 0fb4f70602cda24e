#pragma once
// The conformance cases: each facade operation behind a Python function run
// on fixed inputs, its arguments and result kept as JSON texts for a test
// outside the library to replay through Python and compare.
//
// The cases write into `scratch`: a new run folder under "runs" (made with
// any missing parents), and "mzi.s4p" and "written-by-vodl.s4p", replaced
// whole on every call. Every file is written to a temporary file and renamed
// into place, so a reader never meets a half-written one; but nothing guards
// one scratch folder against two calls at once (their Touchstone files
// replace each other's): give each caller its own folder.
#include <filesystem>
#include <vector>

#include "error/error.hpp"
#include "facade/conformance/records.hpp"

namespace quarnelite::facade::conformance {

// The sixteen cases in their fixed order, or the first error of any step,
// unchanged (files already written stay). Paths in arguments and results are
// their text with bytes that are not UTF-8 replaced by U+FFFD. Runs on the
// caller's thread; nothing can stop it from outside.
Result<std::vector<Case>> conformance(const std::filesystem::path& scratch);

}  // namespace quarnelite::facade::conformance
