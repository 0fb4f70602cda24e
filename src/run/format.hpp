#pragma once
// The format of a job document, and the one way a file-system failure on a
// path becomes an error of this subsystem.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "error/error.hpp"

namespace quarnelite::run {

enum class Format { Toml, Json, Yaml };

// "toml", "json", "yaml": the extension of a run directory's job copy.
std::string_view extension(Format format);

// A name matches after ASCII lower-casing: "toml", "json", "yaml" or "yml".
// No trimming, no leading full stop.
std::optional<Format> format_from_name(std::string_view name);

// The format named by the extension of the path's last component: the text
// after its last full stop. No full stop, a single leading one (".toml"), a
// trailing one, or an extension that is not UTF-8 give none.
std::optional<Format> format_from_path(const std::filesystem::path& path);

// Io {path's display text, the system's description}.
error::Error io(const std::filesystem::path& path, std::string_view reason);
error::Error io(const std::filesystem::path& path, std::error_code code);

}  // namespace quarnelite::run
