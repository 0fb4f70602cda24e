#include "file/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "file/descriptor.hpp"

namespace quarnelite::file {

Result<std::string> read_regular(const std::string& path) {
  if (path.find('\0') != std::string::npos) return error::io(path, "the path holds a NUL byte");
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.is_open()) return error::io(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return error::io(path, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return error::io(path, std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return error::io(path, "not a regular file");
  std::string content;
  std::size_t filled = 0;
  bool failed = false;
  int error_number = 0;
  // The buffer is filled straight from the file, without zeroing it first.
  // No huge pages: under a hypervisor that takes back freed memory, a fresh
  // process often gets huge pages the host must back again, at up to seven
  // times the cost of their 512 small ones.
  const auto fill = [&](char* buffer, std::size_t size) {
    while (filled < size) {
      const ssize_t got = file.read_some(buffer + filled, size - filled);
      if (got < 0) {
        failed = true;
        error_number = errno;
        break;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    return filled;
  };
  content.resize_and_overwrite(static_cast<std::size_t>(info.st_size), fill);
  // A file that grew since fstat: the rest through a small buffer, so the
  // common end of file costs one read and no copy of the content.
  while (!failed && filled == static_cast<std::size_t>(info.st_size)) {
    char more[65536];
    const ssize_t got = file.read_some(more, sizeof more);
    if (got < 0) {
      failed = true;
      error_number = errno;
    }
    if (got <= 0) break;
    content.append(more, static_cast<std::size_t>(got));  // and read on: the loop ends at end of file
  }
  if (failed) return error::io(path, std::strerror(error_number));
  return content;
}

namespace {

std::atomic<unsigned> temporary_counter{0};

}  // namespace

Status replace(const std::string& path, std::string_view content) {
  if (path.find('\0') != std::string::npos) return error::io(path, "the path holds a NUL byte");
  if (path.empty() || path.back() == '/') return error::io(path, std::strerror(EISDIR));
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary;
  Descriptor file;
  for (int attempt = 0; attempt < 100 && !file.is_open(); ++attempt) {
    temporary = fmt::format("{}.{}.{}-{}.tmp", folder, base, ::getpid(), temporary_counter.fetch_add(1));
    file = Descriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.is_open() && errno != EEXIST) return error::io(path, std::strerror(errno));
  }
  if (!file.is_open()) return error::io(path, std::strerror(EEXIST));
  const auto fail = [&](int code) {
    (void)file.close();
    ::unlink(temporary.c_str());
    return error::io(path, std::strerror(code));
  };
  std::size_t written = 0;
  if (const int code = file.write_all(content, written); code != 0) return fail(code);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (const int code = file.close(); code != 0) return fail(code);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace quarnelite::file
