#pragma once
// An owned POSIX file descriptor and the two loops every reader and writer
// needs around it: a read that retries after a signal, and a write of all
// of a buffer. Errors are errno values; callers turn them into error::Io
// with the path they opened (see whole_file.hpp for whole-file reads and
// atomic replacement).
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace quarnelite::file {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Closes, ignoring a failure: call close() where it matters.
  ~Descriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Closes now: 0, or the errno of a failed close (closed either way).
  int close();

  // Reads up to `size` bytes, again when a signal interrupts the call: the
  // count read (0 at end of file), or -1 with errno set.
  ssize_t read_some(char* buffer, std::size_t size) const;

  // Writes all of `data`, again after a signal; `written` counts the bytes
  // that reached the file. 0, or the errno of the failed write (EIO when a
  // write makes no progress).
  int write_all(std::string_view data, std::size_t& written) const;

 private:
  int fd_ = -1;
};

}  // namespace quarnelite::file
