#include "run/input_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "run/format.hpp"

namespace quarnelite::run {

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
  file::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return std::unexpected(io(path, std::strerror(errno)));
  return InputFile(path, std::move(file));
}

Result<std::size_t> InputFile::read(std::span<char> buffer) {
  const ssize_t n = file_.read_some(buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(io(path_, std::strerror(errno)));
  return static_cast<std::size_t>(n);
}

}  // namespace quarnelite::run
