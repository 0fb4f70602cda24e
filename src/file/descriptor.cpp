/*
 * Closing, move assignment, and the read and write loops of the owned descriptor. close clears fd_
 * before calling ::close, so a later close or the destructor never closes the same number again.
 */
#include "file/descriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace quarnelite::file {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() { (void)close(); }

int Descriptor::close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

ssize_t Descriptor::read_some(char* buffer, std::size_t size) const {
  while (true) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int Descriptor::write_all(std::string_view data, std::size_t& written) const {
  written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that makes no progress would loop forever, so it fails with EIO.
    if (n == 0) return EIO;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace quarnelite::file
