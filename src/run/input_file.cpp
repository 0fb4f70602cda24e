/*
 * Opens a path as a regular file and reads it either in sequence through the descriptor or at
 * absolute offsets with pread. open checks the file's type before any read so that devices, FIFOs
 * and sockets are refused. It then clears O_NONBLOCK so that later reads block normally. Every
 * failure becomes an Io error that carries the path and the system's text for errno.
 */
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
  file::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return std::unexpected(io(path, std::strerror(errno)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(io(path, std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return std::unexpected(io(path, "not a regular file"));
  // Once the file is known to be regular, non-blocking mode has served its purpose and is cleared,
  // so that reads wait for data like ordinary file reads.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(io(path, std::strerror(errno)));
  return InputFile(path, std::move(file));
}

Result<std::size_t> InputFile::read(std::span<char> buffer) {
  const ssize_t n = file_.read_some(buffer.data(), buffer.size());
  // errno is read straight after the failing call, before anything else can overwrite it.
  if (n < 0) return std::unexpected(io(path_, std::strerror(errno)));
  return static_cast<std::size_t>(n);
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // Each pass reads at offset + filled, so it continues after the bytes already received without
    // moving the descriptor's own position.
    const ssize_t n = ::pread(file_.get(), buffer.data() + filled, buffer.size() - filled,
                              static_cast<off_t>(offset + filled));
    // When a signal interrupts pread, the call is retried at the same place; filled is unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(io(path_, std::strerror(errno)));
    // 0 means the end of the file, so a short count is returned rather than an error: with 100
    // bytes left and a 4096-byte buffer, the result is 100.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

}  // namespace quarnelite::run
