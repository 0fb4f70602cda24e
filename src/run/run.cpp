#include "run/run.hpp"

#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "file/descriptor.hpp"
#include "file/whole_file.hpp"
#include "pool/pool.hpp"
#include "run/format.hpp"
#include "text/utf8.hpp"

namespace quarnelite::run {
namespace {

// Days since 1970-01-01 to a civil date (Hinnant's civil_from_days).
void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

std::string two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

std::string meta_json(const Job& job, const Timestamp& when, unsigned threads) {
  std::string out = "{\n  \"quarnelite\": ";
  job::append_json_string(out, version);
  out += ",\n  \"job\": ";
  job::append_json_string(out, job.name);
  out += ",\n  \"started\": ";
  job::append_json_string(out, when.date + "T" + when.time + "Z");
  out += ",\n  \"threads\": " + std::to_string(threads) + "\n}";
  return out;
}

// The run folder's name: the stamp "yyyymmdd-hhmmss-" and the job's name,
// cut (between characters) so that the name with any counter a later run
// of the same second appends ("-2" up to "-18446744073709551615") fits the
// file system's limit on names in `root` (255 bytes when it can't tell).
// The stamp and the counter stay whole; a name that fits is unchanged.
std::string folder_base(const std::filesystem::path& root, const std::string& stamp, std::string_view name) {
  const long limit = ::pathconf(root.c_str(), _PC_NAME_MAX);
  const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) : 255;
  const std::size_t counter = 1 + std::to_string(std::numeric_limits<std::uint64_t>::max()).size();
  const std::size_t room = most > stamp.size() + counter ? most - stamp.size() - counter : 0;
  return stamp + std::string(text::utf8_prefix(name, room));
}

// Why `root` could not be made when a symbolic link to nothing lies on its
// way (create_directories says only "File exists" there): the link, and
// where it points. None when there is no such link.
std::optional<std::string> dangling_link(const std::filesystem::path& root) {
  std::string whole = root.native();
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  std::filesystem::path at;
  for (const auto& part : root) {
    if (part.empty()) continue;
    at /= part;
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) return std::nullopt;  // nothing further along
    if (!S_ISLNK(info.st_mode) || ::stat(at.c_str(), &info) == 0 || errno != ENOENT) continue;
    std::error_code code;
    const std::filesystem::path target = std::filesystem::read_symlink(at, code);
    const std::string points = code ? "" : fmt::format(" (it points to {})", target.string());
    if (at.native() == whole) return "a symbolic link to nothing" + points;
    return fmt::format("{} is a symbolic link to nothing{}", at.string(), points);
  }
  return std::nullopt;
}

// The line and its line feed go out in one write, at `length`, the log's
// size so far. A write that fails part-way is undone (the file is cut back
// to `length`), so the log holds whole lines only; should the cut fail too,
// `partial` makes the next line begin with a line feed that ends the
// broken one.
Status append(const file::Descriptor& file, const std::filesystem::path& log, std::uint64_t& length, bool& partial,
              std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 2);
  if (partial) buffer.push_back('\n');
  buffer.append(line);
  buffer.push_back('\n');
  std::size_t written = 0;
  if (const int code = file.write_all(buffer, written); code != 0) {
    if (written > 0) {
      const auto at = static_cast<off_t>(length);
      const bool undone = ::ftruncate(file.get(), at) == 0 && ::lseek(file.get(), at, SEEK_SET) == at;
      if (!undone) {
        length += written;
        partial = true;
      }
    }
    return std::unexpected(io(log, std::strerror(code)));
  }
  length += written;
  partial = false;
  return {};
}

// What `Run::create` made in a fresh run directory, taken away again unless
// the run comes to be: the files it wrote, then the folder. rmdir, not a
// recursive removal: whatever someone else put there meanwhile stays, and
// the folder with it.
class Undo {
 public:
  explicit Undo(std::filesystem::path dir) : dir_(std::move(dir)) {}
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() {
    if (kept_) return;
    for (const auto& file : files_) ::unlink(file.c_str());
    ::rmdir(dir_.c_str());
  }
  void made(std::filesystem::path file) { files_.push_back(std::move(file)); }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> files_;
  bool kept_ = false;
};

}  // namespace

Timestamp timestamp(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / 86400;
  const auto rest = static_cast<unsigned>(seconds % 86400);
  std::int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  std::string y = std::to_string(year);
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  return Timestamp{y + "-" + two(month) + "-" + two(day),
                   two(rest / 3600) + ":" + two(rest / 60 % 60) + ":" + two(rest % 60)};
}

unsigned available_threads() {
#ifdef __linux__
  // The affinity mask counts what this process may use (taskset, cpusets).
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware ? hardware : 1;
}

struct Run::State {
  enum class Sink { File, Memory, None };
  Sink sink = Sink::None;
  std::filesystem::path dir;
  std::filesystem::path log;
  file::Descriptor file;
  // The log's size: where the next line begins.
  std::uint64_t length = 0;
  // True when a failed write left part of a line that could not be cut off.
  bool partial = false;
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::unique_ptr<Points> points;
  std::function<void(std::string_view)> on_line;
};

Run::Run(std::unique_ptr<State> state) : state_(std::move(state)) {}
Run::Run(Run&&) noexcept = default;
Run& Run::operator=(Run&&) noexcept = default;
Run::~Run() = default;

Run Run::memory() {
  auto state = std::make_unique<State>();
  state->sink = State::Sink::Memory;
  return Run(std::move(state));
}

Run Run::discarding() { return Run(std::make_unique<State>()); }

Result<Run> Run::create(const std::filesystem::path& root, const Job& job) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const Timestamp when = timestamp(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  // An empty name would make create_directories fail with EINVAL's words.
  if (root.empty()) return error::invalid("runs folder", "its name is empty");

  std::error_code code;
  std::filesystem::create_directories(root, code);
  if (code) {
    if (auto link = dangling_link(root)) return std::unexpected(io(root, *link));
    return std::unexpected(io(root, code));
  }
  const std::string base =
      folder_base(root, without(when.date, '-') + "-" + without(when.time, ':') + "-", job.name);

  std::filesystem::path dir = root / base;
  for (std::uint64_t n = 2;; ++n) {
    if (::mkdir(dir.c_str(), 0777) == 0) break;
    if (errno != EEXIST) return std::unexpected(io(dir, std::strerror(errno)));
    dir = root / (base + "-" + std::to_string(n));
  }

  // A failure from here on leaves no half-made run behind: the root stays.
  Undo undo(dir);
  // Whole files, as every writer of the library makes them: never left
  // half-written, never written over anything but a regular file.
  const std::filesystem::path copy = dir / ("job." + std::string(extension(job.format)));
  if (auto ok = file::replace(copy.string(), job.source); !ok) return std::unexpected(std::move(ok.error()));
  undo.made(copy);
  const std::filesystem::path meta = dir / "meta.json";
  if (auto ok = file::replace(meta.string(), meta_json(job, when, available_threads())); !ok)
    return std::unexpected(std::move(ok.error()));
  undo.made(meta);
  auto state = std::make_unique<State>();
  state->sink = State::Sink::File;
  state->dir = dir;
  state->log = dir / "events.jsonl";
  state->file = file::Descriptor(::open(state->log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!state->file.is_open()) return std::unexpected(io(state->log, std::strerror(errno)));
  undo.keep();
  state->start = std::chrono::steady_clock::now();
  return Run(std::move(state));
}

Status Run::record(const job::Event& event) { return record_line(event.json()); }

Status Run::record_line(std::string_view line) {
  if (line.find('\n') != std::string_view::npos) return error::parse("event", "an event's line has a newline");
  State& s = *state_;
  switch (s.sink) {
    case State::Sink::None: break;
    case State::Sink::Memory: s.lines.emplace_back(line); break;
    case State::Sink::File:
      if (auto ok = append(s.file, s.log, s.length, s.partial, line); !ok) return ok;
      break;
  }
  if (s.on_line) s.on_line(line);
  return {};
}

Status Run::sweep(const Stop& stop, std::uint64_t start, std::uint64_t end, std::uint64_t chunk,
                  const PointFn& point) {
  State& s = *state_;
  if (s.points) {
    std::unique_ptr<Points> delegate = std::move(s.points);
    Status result = delegate->sweep(*this, stop, start, end, point);
    state_->points = std::move(delegate);
    return result;
  }
  if (end <= start) return {};
  const std::uint64_t width = chunk == 0 ? 1 : chunk;
  for (std::uint64_t first = start; first < end;) {
    if (stop.reason()) return {};
    const std::uint64_t count = std::min(width, end - first);
    std::vector<std::optional<PointResult>> results(count);
    pool::for_each(count, [&](std::size_t k) { results[k].emplace(point(first + k)); });
    for (auto& result : results) {
      if (!*result) return std::unexpected(result->error());
      if (!**result) return {};
      for (const job::Event& event : ***result) {
        if (auto ok = record(event); !ok) return ok;
      }
    }
    first += count;
  }
  return {};
}

void Run::set_points(std::unique_ptr<Points> points) { state_->points = std::move(points); }

void Run::set_on_line(std::function<void(std::string_view)> on_line) { state_->on_line = std::move(on_line); }
const std::filesystem::path& Run::dir() const { return state_->dir; }
std::chrono::steady_clock::time_point Run::start() const { return state_->start; }
const std::vector<std::string>& Run::lines() const { return state_->lines; }

}  // namespace quarnelite::run
