/*
 * Maps job formats to and from their names. extension gives the lower-case name of a Format,
 * format_from_name matches a name without regard to ASCII case and also takes "yml" for YAML, and
 * format_from_path applies that match to the text after the last full stop of a file name. The two
 * io overloads build this subsystem's Io error from a path and either a reason or a system error
 * code.
 */
#include "run/format.hpp"

#include "text/ascii.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::run {

std::string_view extension(Format format) {
  switch (format) {
    case Format::Toml: return "toml";
    case Format::Json: return "json";
    case Format::Yaml: return "yaml";
  }
  // Reached only for a value outside the enumerators, which falls back to TOML.
  return "toml";
}

std::optional<Format> format_from_name(std::string_view name) {
  const std::string lower = text::ascii_lower(name);
  if (lower == "toml") return Format::Toml;
  if (lower == "json") return Format::Json;
  if (lower == "yaml" || lower == "yml") return Format::Yaml;
  return std::nullopt;
}

std::optional<Format> format_from_path(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const auto dot = name.rfind('.');
  // For example, "job.toml" passes with dot 3, while ".toml" (dot 0) and "job." (dot at the last
  // character) give none.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!text::valid_utf8(ext)) return std::nullopt;
  return format_from_name(ext);
}

error::Error io(const std::filesystem::path& path, std::string_view reason) {
  return error::Error(error::Io{path.string(), std::string(reason)});
}

error::Error io(const std::filesystem::path& path, std::error_code code) { return io(path, code.message()); }

}  // namespace quarnelite::run
