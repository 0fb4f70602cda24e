/*
 * Builds the job source from converted path and text arguments, refusing both or neither.
 */
#include "job_source.hpp"

#include <utility>

namespace quarnelite::python {

std::optional<facade::JobSource> job_source(std::optional<std::filesystem::path> path,
                                            std::optional<std::string> text, std::string format) {
  if (path.has_value() == text.has_value()) {
    PyErr_SetString(PyExc_ValueError, "a job is a path or a text, not both");
    return std::nullopt;
  }
  // With a path, format is dropped unused.
  if (path) return facade::JobSource{std::move(*path)};
  return facade::JobSource{facade::JobSource::Text{std::move(*text), std::move(format)}};
}

}  // namespace quarnelite::python
