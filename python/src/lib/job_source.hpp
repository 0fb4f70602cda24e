#pragma once
// The job argument shared by check_job, run_job and fdfd_s_parameters: a
// path or a text, never both.
#include <filesystem>
#include <optional>
#include <string>

#include "facade/job_source.hpp"
#include "python.hpp"

namespace quarnelite::python {

// The job of converted `path` and `text` arguments (either may be absent,
// None) with the converted `format` text, which is required as a str even
// with a path. A path alone names the file and `format` is not looked at (the
// file name decides); a text alone is kept with `format`. Both or neither:
// ValueError "a job is a path or a text, not both" and none. Attached; reads
// no file.
std::optional<facade::JobSource> job_source(std::optional<std::filesystem::path> path,
                                            std::optional<std::string> text, std::string format);

}  // namespace quarnelite::python
