#include "file/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "file/descriptor.hpp"
#include "text/utf8.hpp"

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

// Follows symbolic links one at a time; more hops than this is a loop.
constexpr int most_links = 40;

// What a write may replace at `at`, not following a link there: nothing
// (ENOENT) or a regular file. Refuses, in the reader's words, what no file
// may replace. `shown` names the path in the error.
Status replaceable(const std::string& shown, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return error::io(shown, std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return error::io(shown, "not a regular file");
  return {};
}

// Where a write to `path` lands: `path` itself, or, when its last component
// is a symbolic link, the file at the end of the links (which may not exist
// yet, as a shell's redirection creates it). Only the last component
// matters: rename follows links in the folders above it. `existing` is the
// status of the file there, when there is one.
struct Landing {
  std::string at;
  std::optional<struct stat> existing;
};

Result<Landing> final_path(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop <= most_links; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) return Landing{at, std::nullopt};
      return error::io(path, std::strerror(errno));
    }
    if (!S_ISLNK(info.st_mode)) {
      if (auto ok = replaceable(path, info); !ok) return std::unexpected(std::move(ok.error()));
      return Landing{at, info};
    }
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length < 0) return error::io(path, std::strerror(errno));
    // A link that grew since lstat: read it again on the next hop.
    if (static_cast<std::size_t>(length) == target.size()) continue;
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = target.starts_with('/') || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return error::io(path, std::strerror(ELOOP));
}

// The temporary's name beside the target `base`: ".{base}.{pid}-{n}.tmp",
// the base cut between characters so that the name is no longer than the
// target's own or `temporary_room` bytes, whichever is longer. So any name
// the file system takes for the target, it takes for the temporary too,
// whatever its limit on names (255 bytes on most); the rename still gives
// the file its whole name.
constexpr std::size_t temporary_room = 96;

std::string temporary_name(std::string_view base, unsigned n) {
  const std::string tail = fmt::format(".{}-{}.tmp", ::getpid(), n);
  // tail is at most 26 bytes (a pid and a counter of ten digits each).
  const std::size_t kept = std::max(base.size(), temporary_room) - 1 - tail.size();
  return fmt::format(".{}{}", text::utf8_prefix(base, kept), tail);
}

// The folder of `target` as its path writes it, for messages: "." when the
// path names none.
std::string folder_shown(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  const std::size_t end = target.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : target.substr(0, end + 1);
}

// The reason of a failure to make the temporary (`renaming` false) or to
// rename it over the target. Where the folder refuses (EACCES, EPERM) the
// reason names it, as the target's own path would point at the wrong
// thing; a sticky folder lets only the owner of a file, or of the folder,
// take its name away.
std::string refusal(const std::string& target, int code, bool renaming) {
  if (code != EACCES && code != EPERM) return std::strerror(code);
  const std::string folder = folder_shown(target);
  struct stat info {}, file {};
  const bool sticky = renaming && code == EPERM && ::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_ISVTX) != 0;
  if (sticky && ::lstat(target.c_str(), &file) == 0 && file.st_uid != ::geteuid())
    return fmt::format("its folder {} is sticky, so only the owner of the file or of the folder may replace it",
                       folder);
  return fmt::format("a new file can't be made in its folder {}: {}", folder, std::strerror(code));
}

// Gives the open temporary `file` the owner, group and permission bits of
// the file it replaces: 0, or the errno of a failure. An owner or group the
// process may not give (EPERM; EINVAL for an id its namespace does not map)
// stays its own. The mode comes last, as a change of owner clears setuid and
// setgid.
int take_over(const Descriptor& file, const struct stat& old) {
  struct stat now {};
  if (::fstat(file.get(), &now) != 0) return errno;
  const bool other_user = now.st_uid != old.st_uid;
  const bool other_group = now.st_gid != old.st_gid;
  const auto refused = [] { return errno == EPERM || errno == EINVAL; };
  if ((other_user || other_group) &&
      ::fchown(file.get(), other_user ? old.st_uid : static_cast<uid_t>(-1),
               other_group ? old.st_gid : static_cast<gid_t>(-1)) != 0) {
    if (!refused()) return errno;
    // Not the owner's to give: the group alone may still be.
    if (other_user && other_group && ::fchown(file.get(), static_cast<uid_t>(-1), old.st_gid) != 0 && !refused())
      return errno;
  }
  if (::fchmod(file.get(), old.st_mode & 07777) != 0) return errno;
  return 0;
}

}  // namespace

Status replace(const std::string& path, std::string_view content) {
  if (path.find('\0') != std::string::npos) return error::io(path, "the path holds a NUL byte");
  if (path.empty() || path.back() == '/') return error::io(path, std::strerror(EISDIR));
  const auto landing = final_path(path);
  if (!landing) return std::unexpected(landing.error());
  const std::string& target = landing->at;
  if (target.back() == '/') return error::io(path, std::strerror(EISDIR));
  // A file the caller may not write is not theirs to replace either, though
  // its folder would let a rename through.
  if (landing->existing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return error::io(path, std::strerror(errno));
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Over an existing file the temporary is private until it takes the old
  // file's mode; a new file starts with the mode any new file gets.
  const mode_t created = landing->existing ? 0600 : 0666;
  std::string temporary;
  Descriptor file;
  for (int attempt = 0; attempt < 100 && !file.is_open(); ++attempt) {
    temporary = folder + temporary_name(base, temporary_counter.fetch_add(1));
    file = Descriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created));
    if (!file.is_open() && errno != EEXIST) return error::io(path, refusal(target, errno, false));
  }
  if (!file.is_open()) return error::io(path, std::strerror(EEXIST));
  const auto fail = [&](std::string reason) {
    (void)file.close();
    ::unlink(temporary.c_str());
    return error::io(path, std::move(reason));
  };
  std::size_t written = 0;
  if (const int code = file.write_all(content, written); code != 0) return fail(std::strerror(code));
  if (landing->existing) {
    if (const int code = take_over(file, *landing->existing); code != 0) return fail(std::strerror(code));
  }
  if (::fsync(file.get()) != 0) return fail(std::strerror(errno));
  if (const int code = file.close(); code != 0) return fail(std::strerror(code));
  // Whatever came to the target's place while the text was written (a FIFO,
  // a device, a link) stays: only nothing or a regular file is replaced.
  struct stat now {};
  if (::lstat(target.c_str(), &now) == 0) {
    const Status ok = S_ISLNK(now.st_mode) ? Status(error::io(path, "not a regular file")) : replaceable(path, now);
    if (!ok) {
      ::unlink(temporary.c_str());
      return ok;
    }
  } else if (errno != ENOENT) {
    return fail(std::strerror(errno));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(refusal(target, errno, true));
  return {};
}

}  // namespace quarnelite::file
