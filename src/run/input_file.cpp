#include "run/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/format.hpp"

namespace quarnelite::run {

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; only a
  // regular file is read (a device or a pipe may never end).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(io(path, std::strerror(errno)));
  InputFile file(path, fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(io(path, std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return std::unexpected(io(path, "not a regular file"));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(io(path, std::strerror(errno)));
  return file;
}

InputFile::InputFile(InputFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> InputFile::read(std::span<char> buffer) {
  while (true) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(io(path_, std::strerror(errno)));
  }
}

}  // namespace quarnelite::run
