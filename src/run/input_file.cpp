#include "run/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "run/format.hpp"

namespace quarnelite::run {

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; only a
  // regular file is read (a device or a pipe may never end).
  file::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return std::unexpected(io(path, std::strerror(errno)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(io(path, std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return std::unexpected(io(path, "not a regular file"));
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(io(path, std::strerror(errno)));
  return InputFile(path, std::move(file));
}

Result<std::size_t> InputFile::read(std::span<char> buffer) {
  const ssize_t n = file_.read_some(buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(io(path_, std::strerror(errno)));
  return static_cast<std::size_t>(n);
}

}  // namespace quarnelite::run
