#include "run/run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "pool/pool.hpp"
#include "print.hpp"
#include "job/sorted_json.hpp"
#include "run/replay.hpp"

namespace {
// A file name whose creation `open` refuses with ENOSPC while set, as a
// full inode table would: no limit an ordinary user can set (a file-size
// limit never stops an empty file, and every file a run makes holds one
// descriptor at a time) fails the creation of the empty event log alone.
std::atomic<const char*> refused_name{nullptr};
}  // namespace

// The program's own `open`, ahead of the C library's: the library's calls
// come here and go on to the system unless the name is the refused one.
extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  const char* refused = refused_name.load();
  if (refused != nullptr && (flags & O_CREAT) != 0 && std::string_view(path).ends_with(refused)) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace quarnelite::run {
namespace {

using namespace std::chrono_literals;
// Inside a test body, Run would name testing::Test::Run.
using Log = quarnelite::run::Run;

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quarnelite-run-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

Job job_of(std::string_view text, Format format) {
  auto job = Job::parse_as(text, format);
  EXPECT_TRUE(job) << job.error().message();
  return *job;
}

TEST(Timestamp, CivilDates) {
  const std::tuple<std::int64_t, const char*, const char*> cases[] = {
      {0, "1970-01-01", "00:00:00"},
      {-5, "1970-01-01", "00:00:00"},  // before 1970 counts as 0
      {951782400, "2000-02-29", "00:00:00"},
      {1700000000, "2023-11-14", "22:13:20"},
      {253402300799, "9999-12-31", "23:59:59"},
      {253402300800, "10000-01-01", "00:00:00"},
  };
  for (const auto& [seconds, date, time] : cases) {
    const Timestamp t = timestamp(seconds);
    EXPECT_EQ(t.date, date) << seconds;
    EXPECT_EQ(t.time, time) << seconds;
  }
}

TEST_F(RunDir, CreateWritesTheCopyMetaAndAnEmptyLog) {
  const std::string source = "# a comment\nname: wg-1\ntask: {kind: structure}\n";
  const Job job = job_of(source, Format::Yaml);
  const auto before = std::chrono::system_clock::now();
  auto run = Log::create(root_ / "a" / "b", job);
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(run) << run.error().message();
  const auto dir = run->dir();
  EXPECT_EQ(dir.parent_path(), root_ / "a" / "b");
  EXPECT_EQ(slurp(dir / "job.yaml"), source);
  EXPECT_EQ(slurp(dir / "events.jsonl"), "");

  // yyyymmdd-hhmmss-name and meta.json from the same clock reading.
  const std::string name = dir.filename().string();
  ASSERT_EQ(name.size(), 8 + 1 + 6 + 1 + 4);
  EXPECT_EQ(name.substr(15), "-wg-1");
  const std::string started = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + "T" +
                              name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13, 2) + "Z";
  const std::string meta = "{\n  \"quarnelite\": \"0.5.3\",\n  \"job\": \"wg-1\",\n  \"started\": \"" + started +
                           "\",\n  \"threads\": " + std::to_string(available_threads()) + "\n}";
  EXPECT_EQ(slurp(dir / "meta.json"), meta);
  EXPECT_GE(available_threads(), 1u);
  // The reading lies between the clock before and after the call.
  const auto stamp = [](std::chrono::system_clock::time_point t) {
    const Timestamp s = timestamp(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    return s.date + "T" + s.time + "Z";
  };
  EXPECT_LE(stamp(before), started);
  EXPECT_LE(started, stamp(after));
}

TEST_F(RunDir, RunsInOneSecondGetCounters) {
  const Job job = job_of("name = \"same\"", Format::Toml);
  std::vector<std::string> names;
  // Retry across a second boundary so that all three share one second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::filesystem::remove_all(root_);
    names.clear();
    for (int k = 0; k < 3; ++k) names.push_back(Log::create(root_, job)->dir().filename().string());
    if (names[0].substr(0, 15) == names[2].substr(0, 15)) break;
  }
  EXPECT_EQ(names[1], names[0] + "-2");
  EXPECT_EQ(names[2], names[0] + "-3");
  EXPECT_TRUE(std::filesystem::exists(root_ / names[0] / "job.toml"));

  // A plain file with the base name pushes the run on as well.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    const Timestamp t = timestamp(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
    std::string base = t.date + "-" + t.time + "-same";
    std::erase(base, ':');
    base.erase(4, 1);
    base.erase(6, 1);
    std::ofstream(root_ / base) << "x";
    const auto dir = Log::create(root_, job)->dir();
    if (dir.filename().string().substr(0, 15) != base.substr(0, 15)) continue;
    EXPECT_EQ(dir.filename().string(), base + "-2");
    break;
  }
}

// Every name the job-file rules take runs, again and again in one second.
// A folder name too long for the file system keeps the stamp (16 bytes) and
// room for the longest counter ("-" and 20 digits) and cuts the job's name;
// a name that fits is unchanged, and meta.json keeps the name whole.
TEST_F(RunDir, LongJobNamesRunAgainInOneSecond) {
  std::filesystem::create_directories(root_);
  const long limit = ::pathconf(root_.c_str(), _PC_NAME_MAX);
  const std::size_t kept = (limit > 0 ? static_cast<std::size_t>(limit) : 255) - 16 - 21;
  const auto name_of = [](std::size_t length) {
    std::string name;
    while (name.size() < length) name += "Ab9-_.";
    name.resize(length);
    return name;
  };
  for (const std::size_t length : {std::size_t{4}, kept, kept + 1, std::size_t{240}, std::size_t{255},
                                   std::size_t{5000}}) {
    const std::string name = name_of(length);
    const Job job = job_of("name = \"" + name + "\"", Format::Toml);
    std::vector<std::string> folders;
    // Retry across a second boundary so that all three share one second.
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::filesystem::remove_all(root_);
      folders.clear();
      for (int k = 0; k < 3; ++k) {
        const auto run = Log::create(root_, job);
        ASSERT_TRUE(run) << length << ": " << run.error().message();
        folders.push_back(run->dir().filename().string());
      }
      if (folders[0].substr(0, 15) == folders[2].substr(0, 15)) break;
    }
    EXPECT_EQ(folders[0].substr(16), name.substr(0, std::min(length, kept))) << length;
    EXPECT_EQ(folders[1], folders[0] + "-2") << length;
    EXPECT_EQ(folders[2], folders[0] + "-3") << length;
    EXPECT_NE(slurp(root_ / folders[2] / "meta.json").find("\"job\": \"" + name + "\""), std::string::npos) << length;
  }
}

TEST_F(RunDir, CreateFailuresAreIoErrors) {
  std::filesystem::create_directories(root_.parent_path());
  std::ofstream(root_) << "a file";
  const Job job = job_of("name = \"a\"", Format::Toml);
  auto run = Log::create(root_ / "sub", job);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().get_if<error::Io>()->path, (root_ / "sub").string());
  std::filesystem::remove(root_);
}

// A root that can't be made is refused in words that point at the cause:
// an empty name before anything is touched, a symbolic link to nothing (as
// the root or a folder on its way) with where it points, where the system
// says only "File exists". Nothing is made, the link's target included.
TEST_F(RunDir, RootsThatCantBeMadeSayWhy) {
  std::filesystem::create_directories(root_);
  std::filesystem::create_symlink(root_ / "gone", root_ / "dangling");
  std::filesystem::create_symlink("gone", root_ / "relative");
  const Job job = job_of("name = \"a\"", Format::Toml);
  const std::string dangling = (root_ / "dangling").string();
  const std::string to_gone = " a symbolic link to nothing (it points to " + (root_ / "gone").string() + ")";
  const struct {
    std::filesystem::path root;
    error::Error error;
  } cases[] = {
      {"", error::Error::invalid("runs folder", "its name is empty")},
      {root_ / "dangling", error::Error(error::Io{dangling, to_gone.substr(1)})},
      {root_ / "relative",
       error::Error(error::Io{(root_ / "relative").string(), "a symbolic link to nothing (it points to gone)"})},
      {root_ / "dangling" / "runs", error::Error(error::Io{dangling + "/runs", dangling + " is" + to_gone})},
      {root_ / "dangling" / "", error::Error(error::Io{dangling + "/", to_gone.substr(1)})},
  };
  for (const auto& c : cases) {
    const auto run = Log::create(c.root, job);
    ASSERT_FALSE(run) << c.root;
    EXPECT_EQ(run.error(), c.error) << run.error().message();
    EXPECT_FALSE(std::filesystem::exists(root_ / "gone")) << c.root;
  }
  EXPECT_EQ(error::Error::invalid("runs folder", "its name is empty").message(),
            "invalid runs folder: its name is empty");
}

TEST_F(RunDir, RecordReplayRoundTrip) {
  const Job job = job_of("{\"name\":\"x\"}", Format::Json);
  std::filesystem::path dir;
  {
    auto run = Log::create(root_, job);
    ASSERT_TRUE(run);
    dir = run->dir();
    EXPECT_EQ(slurp(dir / "job.json"), "{\"name\":\"x\"}");
    ASSERT_TRUE(run->record(job::event::Started{"x", "structure"}));
    ASSERT_TRUE(run->record(job::event::Cut{"y\n\"z\"", 1.5}));
    // A line with a line feed is refused and nothing is written.
    EXPECT_EQ(run->record_line("{}\n"), std::unexpected(error::Error(error::Parse{"event", "an event's line has a newline"})));
    EXPECT_EQ(run->record_line("a\nb"), std::unexpected(error::Error(error::Parse{"event", "an event's line has a newline"})));
    ASSERT_TRUE(run->record_line("[1]\r"));
    ASSERT_TRUE(run->record(job::event::Finished{std::nullopt, 0.25}));
    // Every line is in the file before record returns.
    EXPECT_EQ(slurp(dir / "events.jsonl"),
              "{\"type\":\"started\",\"job\":\"x\",\"kind\":\"structure\"}\n"
              "{\"type\":\"cut\",\"normal\":\"y\\n\\\"z\\\"\",\"at_um\":1.5}\n[1]\r\n"
              "{\"type\":\"finished\",\"stopped\":null,\"seconds\":0.25}\n");
  }
  const auto values = replay(dir);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 4u);
  EXPECT_EQ((*values)[0]["kind"], "structure");
  EXPECT_EQ((*values)[1]["normal"], "y\n\"z\"");
  EXPECT_EQ((*values)[2], nlohmann::json::array({1}));
  EXPECT_TRUE((*values)[3]["stopped"].is_null());
}

// Both replays take and refuse the same lines: the streaming one gives the
// texts that compact_sorted writes of replay's values, or the same error.
TEST_F(RunDir, ReplayEdgeCases) {
  std::filesystem::create_directories(root_);
  const auto log = root_ / "events.jsonl";
  const Stop free = Stop::make(std::nullopt);
  const auto replay_of = [&](std::string_view content) {
    std::ofstream(log, std::ios::binary | std::ios::trunc) << content;
    auto values = replay(root_);
    const auto texts = replay_texts(root_, free);
    EXPECT_EQ(values.has_value(), texts.has_value()) << content;
    if (values && texts) {
      std::vector<std::string> expected;
      for (const auto& value : *values) expected.push_back(job::compact_sorted(value));
      EXPECT_EQ(texts->events, expected) << content;
      EXPECT_FALSE(texts->stopped);
    } else if (!values && !texts) {
      EXPECT_EQ(values.error(), texts.error()) << content;
    }
    return values;
  };
  EXPECT_EQ(replay_of("")->size(), 0u);
  EXPECT_EQ(replay_of("1\n2")->size(), 1u);           // unterminated last line ignored, even valid JSON
  EXPECT_EQ(replay_of("1\n{not json")->size(), 1u);   // and when it is not JSON
  EXPECT_EQ(replay_of("1\n\"caf\xe9")->size(), 1u);   // or not UTF-8
  EXPECT_EQ(replay_of("1\r\n2  \t\n3\xE3\x80\x80\n")->size(), 3u);
  EXPECT_EQ(replay_of("{\"b\":[1.50,{\"d\":1e5,\"c\":\"\\u00e9\"}],\"a\":-0}\n")->size(), 1u);
  for (const char* bad : {"1\n\n", "1\n1 2\n", "1\n{\"a\":\n", "1\n\x0b" "2\n", "1\n2\xc2\xa0x\n"}) {
    const auto values = replay_of(bad);
    ASSERT_FALSE(values) << bad;
    EXPECT_EQ(values.error().get_if<error::Parse>()->what, log.string() + " line 2");
  }
  for (const char* latin : {"\"caf\xe9\"\n", "[1,\xe9]\n", "1 \xe9\n"}) {
    const auto values = replay_of(latin);
    ASSERT_FALSE(values);
    EXPECT_EQ(values.error(), error::Error(error::Io{log.string(), "stream did not contain valid UTF-8"}));
  }
  const auto missing = replay(root_ / "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), error::Error(error::Io{(root_ / "nowhere" / "events.jsonl").string(), "No such file or directory"}));
  EXPECT_EQ(replay_texts(root_ / "nowhere", free).error(), missing.error());
}

TEST_F(RunDir, ReplayPollsTheStopBeforeEveryBlock) {
  std::filesystem::create_directories(root_);
  // Five lines of 10001 bytes: line k is complete after block ceil(10001 k / 8192).
  std::string content;
  for (int k = 0; k < 5; ++k) content += "\"" + std::string(9998, static_cast<char>('a' + k)) + "\"\n";
  std::ofstream(root_ / "events.jsonl", std::ios::binary) << content;
  const auto whole = replay_texts(root_, Stop::make(std::nullopt));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->events.size(), 5u);
  EXPECT_FALSE(whole->stopped);
  struct Case {
    int stop_at_poll;  // the poll (from 1) at which the stop is requested
    std::size_t values;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 4}, {8, 5}};
  for (const Case& c : cases) {
    Stop stop = Stop::make(std::nullopt);
    int polls = 0;
    stop.set_on_poll([&] {
      if (++polls == c.stop_at_poll) stop.request();
    });
    const auto cut = replay_texts(root_, stop);
    ASSERT_TRUE(cut) << c.stop_at_poll;
    EXPECT_EQ(cut->events.size(), c.values) << c.stop_at_poll;
    EXPECT_EQ(cut->stopped, StopReason::Requested) << c.stop_at_poll;
    for (std::size_t k = 0; k < cut->events.size(); ++k) EXPECT_EQ(cut->events[k], whole->events[k]);
  }
  // A deadline that has passed stops it before the first block.
  const Stop late(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now());
  const auto timed_out = replay_texts(root_, late);
  ASSERT_TRUE(timed_out);
  EXPECT_TRUE(timed_out->events.empty());
  EXPECT_EQ(timed_out->stopped, StopReason::TimedOut);
}

// A line of a few MB, as a large view writes it, is read in blocks with a
// poll before each: a stop in the middle of the line ends the replay there,
// with the lines before it whole, and the polls number the blocks, not the
// line's elements.
TEST_F(RunDir, AStopInsideALongLineEndsTheReplayThere) {
  std::filesystem::create_directories(root_);
  const std::size_t elements = 400000;
  std::string view = R"({"type":"permittivity","raster":{"nx":400000,"ny":1,"values":[)";
  for (std::size_t k = 0; k < elements; ++k) view += (k ? "," : "") + std::to_string(k % 13) + ".25";
  view += "]}}\n";
  const std::string first = R"({"type":"started","job":"j","kind":"structure"})" "\n";
  std::ofstream(root_ / "events.jsonl", std::ios::binary) << first << view << first;
  Stop counting = Stop::make(std::nullopt);
  int polls = 0;
  counting.set_on_poll([&] { ++polls; });
  const auto whole = replay_texts(root_, counting);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->events.size(), 3u);
  EXPECT_EQ(polls, static_cast<int>((first.size() * 2 + view.size()) / 8192 + 2));
  EXPECT_LT(polls * 100, static_cast<int>(elements));

  for (const int at : {2, polls / 2, polls - 1}) {
    Stop stop = Stop::make(std::nullopt);
    int seen = 0;
    stop.set_on_poll([&] {
      if (++seen == at) stop.request();
    });
    const auto cut = replay_texts(root_, stop);
    ASSERT_TRUE(cut);
    EXPECT_EQ(seen, at);  // nothing more was read
    EXPECT_EQ(cut->stopped, StopReason::Requested);
    ASSERT_EQ(cut->events.size(), 1u) << at;
    EXPECT_EQ(cut->events[0], whole->events[0]);
  }
}

// A file-size limit while in scope: a write past `bytes` fails part-way with
// EFBIG, as on a full disk (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &signal_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &signal_, nullptr);
  }

 private:
  rlimit saved_{};
  struct sigaction signal_ {};
};

// A write that fails part-way (a full disk, here a file-size limit) is cut
// off again: the log keeps whole lines, and the next line follows them.
TEST_F(RunDir, FailedWriteLeavesWholeLines) {
  const Job job = job_of("name = \"full\"", Format::Toml);
  auto run = Log::create(root_, job);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->record_line("first"));
  Status failed;
  {
    const FileSizeLimit limit(10);
    failed = run->record_line("second-line-that-does-not-fit");
  }
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), error::Error(error::Io{(run->dir() / "events.jsonl").string(), std::strerror(EFBIG)}));
  EXPECT_EQ(slurp(run->dir() / "events.jsonl"), "first\n");
  ASSERT_TRUE(run->record_line("third"));
  EXPECT_EQ(slurp(run->dir() / "events.jsonl"), "first\nthird\n");
}

// The name `open` refuses while in scope.
class RefusedOpen {
 public:
  explicit RefusedOpen(const char* name) { refused_name.store(name); }
  RefusedOpen(const RefusedOpen&) = delete;
  RefusedOpen& operator=(const RefusedOpen&) = delete;
  ~RefusedOpen() { refused_name.store(nullptr); }
};

// A run whose creation fails once its folder exists (a full disk, here a
// file-size limit, or, for the empty event log, a refused creation) takes
// the folder and what it wrote there away again; the root stays, though
// the call made it. The error names the file that failed, in the folder
// that is gone.
TEST_F(RunDir, FailedCreateLeavesNoFolder) {
  const struct {
    std::string source;
    std::optional<rlim_t> limit;  // a file-size limit
    const char* refused;          // or a file name whose creation fails
    std::string failing;
    int error_number;
  } cases[] = {
      {"name = \"big\"\n#" + std::string(4000, 'x'), 1000, nullptr, "job.toml", EFBIG},  // the job copy fails
      {"name = \"a\"", 40, nullptr, "meta.json", EFBIG},  // the copy fits, meta.json not
      {"name = \"a\"", std::nullopt, "/events.jsonl", "events.jsonl", ENOSPC},  // both written, the log not made
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(root_);
    const Job job = job_of(c.source, Format::Toml);
    Result<Log> run = std::unexpected(error::Error(error::Io{"", ""}));
    {
      std::optional<FileSizeLimit> limit;
      if (c.limit) limit.emplace(*c.limit);
      const RefusedOpen refused(c.refused);
      run = Log::create(root_ / "made", job);
    }
    ASSERT_FALSE(run) << c.failing;
    const auto* io = run.error().get_if<error::Io>();
    ASSERT_NE(io, nullptr) << run.error().message();
    const std::filesystem::path failed(io->path);
    EXPECT_EQ(failed.filename(), c.failing);
    EXPECT_EQ(failed.parent_path().parent_path(), root_ / "made");
    EXPECT_EQ(io->reason, std::strerror(c.error_number));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "made")) << c.failing;
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "made")) << c.failing;
  }
}

TEST(Stop, Reasons) {
  const Stop none = Stop::make(std::nullopt);
  EXPECT_EQ(none.reason(), std::nullopt);
  EXPECT_EQ(none.deadline(), std::nullopt);

  const Stop now(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now());
  EXPECT_EQ(now.reason(), StopReason::TimedOut);  // a deadline equal to the clock counts as reached
  now.request();
  EXPECT_EQ(now.reason(), StopReason::Requested);  // the flag wins over the deadline

  // Holders of one flag see each other's request.
  const Stop a = Stop::make(1h);
  const Stop b(a.flag(), std::nullopt);
  EXPECT_EQ(a.reason(), std::nullopt);
  std::thread([&] { b.request(); }).join();
  EXPECT_EQ(a.reason(), StopReason::Requested);

  // A handle with another deadline keeps the flag and the poll hook.
  Stop hooked = Stop::make(std::nullopt);
  int polls = 0;
  hooked.set_on_poll([&polls] { ++polls; });
  const Stop late = hooked.with_deadline(std::chrono::steady_clock::now());
  EXPECT_EQ(late.reason(), StopReason::TimedOut);
  EXPECT_EQ(hooked.with_deadline(std::nullopt).reason(), std::nullopt);
  EXPECT_EQ(polls, 2);
  hooked.request();
  EXPECT_EQ(late.reason(), StopReason::Requested);

  // Timeouts beyond the clock's range mean no deadline.
  EXPECT_EQ(Stop::make(std::chrono::nanoseconds::max()).deadline(), std::nullopt);
  EXPECT_EQ(deadline_after(std::chrono::nanoseconds::max()), std::nullopt);
  EXPECT_EQ(stop_text(StopReason::TimedOut), "timeout");
}

// The handle keeps the first reason a poll saw: not what the clock or the
// flag say later, nor a reason nobody polled.
TEST(Stop, TheFirstReasonAPollSawIsLatched) {
  const Stop late(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now() - 1s);
  const Stop copy = late;  // made before any poll
  EXPECT_EQ(late.seen(), std::nullopt);  // the deadline has passed, but no poll saw it
  EXPECT_EQ(copy.reason(), StopReason::TimedOut);
  EXPECT_EQ(late.seen(), StopReason::TimedOut);
  late.request();
  EXPECT_EQ(late.reason(), StopReason::Requested);
  EXPECT_EQ(late.seen(), StopReason::TimedOut);  // a later, other answer leaves it
  EXPECT_EQ(copy.seen(), StopReason::TimedOut);

  // Another deadline is another stop: its latch starts empty and its own
  // polls don't reach the first handle's.
  const Stop fresh = Stop::make(std::nullopt);
  const Stop other = fresh.with_deadline(std::chrono::steady_clock::now() - 1s);
  EXPECT_EQ(other.seen(), std::nullopt);
  EXPECT_EQ(late.with_deadline(std::nullopt).seen(), std::nullopt);
  EXPECT_EQ(other.reason(), StopReason::TimedOut);
  EXPECT_EQ(fresh.seen(), std::nullopt);
  EXPECT_EQ(fresh.reason(), std::nullopt);
  fresh.request();
  EXPECT_EQ(fresh.reason(), StopReason::Requested);
  EXPECT_EQ(fresh.seen(), StopReason::Requested);
  EXPECT_EQ(other.seen(), StopReason::TimedOut);

  // Polls from many threads while the stop is requested: the latch holds
  // one of the reasons they saw.
  const Stop raced(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now());
  std::vector<std::vector<StopReason>> saw(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < saw.size(); ++t) {
    threads.emplace_back([&saw, t, handle = raced] {
      for (int k = 0; k < 100; ++k)
        if (const auto why = handle.reason()) saw[t].push_back(*why);
    });
  }
  raced.request();
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(raced.seen());
  bool some_poll_saw_it = false;
  for (const auto& reasons : saw)
    for (const StopReason why : reasons) some_poll_saw_it = some_poll_saw_it || why == *raced.seen();
  EXPECT_TRUE(some_poll_saw_it);
}

job::Event event_of(std::uint64_t point, int k) { return job::event::Cut{std::to_string(point), double(k)}; }

// A point function that gives point p the events (p, 0) .. (p, p % 3 - 1).
PointResult events_for(std::uint64_t p) {
  std::vector<job::Event> events;
  for (int k = 0; k < int(p % 3); ++k) events.push_back(event_of(p, k));
  // Later points finish first within a chunk.
  std::this_thread::sleep_for(std::chrono::microseconds(200 * (20 - p % 20)));
  return events;
}

std::vector<std::string> expected_lines(std::uint64_t start, std::uint64_t end) {
  std::vector<std::string> lines;
  for (auto p = start; p < end; ++p)
    for (int k = 0; k < int(p % 3); ++k) lines.push_back(event_of(p, k).json());
  return lines;
}

TEST(Sweep, PointOrderWhateverTheThreads) {
  for (const std::size_t threads : {1, 2, 8}) {
    for (const std::uint64_t chunk : {0, 1, 3, 8, 100}) {
      Log run = Log::memory();
      const Stop stop = Stop::make(std::nullopt);
      Status status;
      pool::with_threads(threads, [&] { status = run.sweep(stop, 2, 25, chunk, events_for); });
      ASSERT_TRUE(status);
      EXPECT_EQ(run.lines(), expected_lines(2, 25)) << threads << " threads, chunk " << chunk;
    }
  }
}

TEST(Sweep, ErrorsNothingAndStops) {
  const Stop go = Stop::make(std::nullopt);
  std::atomic<int> calls{0};
  const auto counting = [&](std::uint64_t p) -> PointResult {
    ++calls;
    if (p == 1) return error::invalid("test", "b failed");
    return std::vector<job::Event>{event_of(p, 0)};
  };
  // Chunk [0, 1, 2]: 0 recorded, 1's error returned, 2 dropped, no later chunk.
  Log run = Log::memory();
  const auto failed = run.sweep(go, 0, 9, 3, counting);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), error::Error::invalid("test", "b failed"));
  EXPECT_EQ(run.lines(), std::vector<std::string>{event_of(0, 0).json()});
  EXPECT_EQ(calls.load(), 3);

  // A point that gives nothing ends the sweep quietly.
  Log quiet = Log::memory();
  ASSERT_TRUE(quiet.sweep(go, 0, 4, 2, [](std::uint64_t p) -> PointResult {
    if (p == 0) return std::nullopt;
    return std::vector<job::Event>{event_of(p, 0)};
  }));
  EXPECT_TRUE(quiet.lines().empty());

  // A stop requested before the call, or a passed deadline: nothing evaluated.
  const Stop stopped = Stop::make(std::nullopt);
  stopped.request();
  const Stop late(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now());
  for (const Stop* stop : {&stopped, &late}) {
    calls = 0;
    Log r = Log::memory();
    ASSERT_TRUE(r.sweep(*stop, 0, 5, 2, counting));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(r.lines().empty());
  }
  // An empty range succeeds without looking at anything.
  Log empty = Log::memory();
  EXPECT_TRUE(empty.sweep(stopped, 5, 5, 1, counting));
  EXPECT_TRUE(empty.sweep(go, 7, 3, 1, counting));

  // A request during the sweep ends it between chunks.
  const Stop mid = Stop::make(std::nullopt);
  Log r = Log::memory();
  ASSERT_TRUE(r.sweep(mid, 0, 10, 2, [&](std::uint64_t p) -> PointResult {
    if (p == 3) mid.request();
    return std::vector<job::Event>{event_of(p, 0)};
  }));
  EXPECT_EQ(r.lines().size(), 4u);
}

TEST(Sweep, DelegateTakesOverAndIsPutBack) {
  struct Counting : Points {
    int* calls;
    explicit Counting(int* c) : calls(c) {}
    Status sweep(Log& run, const Stop&, std::uint64_t start, std::uint64_t end, const PointFn&) override {
      ++*calls;
      return run.record_line(std::to_string(start) + "-" + std::to_string(end));
    }
  };
  int calls = 0;
  Log run = Log::memory();
  run.set_points(std::make_unique<Counting>(&calls));
  const Stop stop = Stop::make(std::nullopt);
  ASSERT_TRUE(run.sweep(stop, 1, 4, 2, events_for));
  ASSERT_TRUE(run.sweep(stop, 5, 6, 2, events_for));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(run.lines(), (std::vector<std::string>{"1-4", "5-6"}));
}

}  // namespace
}  // namespace quarnelite::run
