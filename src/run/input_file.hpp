#pragma once
// A file opened read-only and read in chunks; closed when it goes away
// (internal to the job readers).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "error/error.hpp"
#include "file/descriptor.hpp"

namespace quarnelite::run {

class InputFile {
 public:
  // Io {path, the system's description} when the file cannot be opened, Io
  // {path, "not a regular file"} for a directory, device, FIFO or socket.
  static Result<InputFile> open(const std::filesystem::path& path);

  InputFile(InputFile&& other) noexcept = default;
  InputFile& operator=(InputFile&&) = delete;

  // Reads up to buffer.size() bytes into buffer, again when a signal
  // interrupts the call; 0 at the end of the file. Io {path, the system's
  // description} on a read failure.
  Result<std::size_t> read(std::span<char> buffer);
  // Reads buffer.size() bytes from `offset` on, or fewer at the end of the
  // file, leaving the position of `read` where it was.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer);

 private:
  InputFile(std::filesystem::path path, file::Descriptor file) : path_(std::move(path)), file_(std::move(file)) {}

  std::filesystem::path path_;
  file::Descriptor file_;
};

}  // namespace quarnelite::run
