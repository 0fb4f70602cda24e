/*
 * Tests job reading. Job::parse_as reads text in a given Format (TOML, JSON or YAML) into a Job
 * holding a name, an optional timeout, a direct solver choice and a task table. Job::load picks
 * the format from a path's extension and reads the file. Most tests feed a text and compare either
 * the parsed fields or the whole error, whose Parse reason carries the reader's message and place.
 * Small helpers build long inputs or turn a result into one string, and the TempDir fixture gives
 * each file test a directory of its own.
 */
#include "run/job.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "print.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace quarnelite::run {
namespace {

using namespace std::chrono_literals;

// Returns text joined to itself the given number of times; a count of 0 or less gives an empty
// string. It is used to build long lines of multi-byte characters such as é.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Reduces a result to one string so that a failed parse can be shown beside an assertion; a
// success reads as ok.
std::string message_of(const Result<Job>& job) { return job ? std::string("ok") : job.error().message(); }

// Records a test failure with the reader's message when the text doesn't parse. In that case it
// returns a default Job, so the caller can go on comparing fields without dereferencing an error.
Job parse_ok(std::string_view text, Format format) {
  auto job = Job::parse_as(text, format);
  EXPECT_TRUE(job.has_value()) << message_of(job);
  return job ? *job : Job{};
}

// A fresh temporary directory per test, removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  // The directory name joins the process id and the test name, so the same test run in separate
  // processes gets separate directories.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quarnelite-job-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left from an earlier run with the same id and name before creating the
    // directory.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // Removes the directory together with every file the test wrote into it.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes the content byte for byte; binary mode keeps line ends as given. The temporary stream
  // is closed at the end of the statement, so the file is complete before the path is returned.
  std::filesystem::path write(const std::string& name, std::string_view content) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST(Format, NamesAndPaths) {
  EXPECT_EQ(format_from_name("TOML"), Format::Toml);
  EXPECT_EQ(format_from_name("Json"), Format::Json);
  EXPECT_EQ(format_from_name("yml"), Format::Yaml);
  EXPECT_EQ(format_from_name("YAML"), Format::Yaml);
  // Names match without regard to case, but otherwise exactly: an empty name, a leading dot or
  // space, a prefix, a longer name and full-width letters all give no format.
  for (const char* bad : {"", ".toml", " toml", "tom", "jsonl", "ｔｏｍｌ"}) EXPECT_EQ(format_from_name(bad), std::nullopt) << bad;
  // The extension after the file name's last dot is matched the same way, so YML and x.y.json are
  // both recognised.
  EXPECT_EQ(format_from_path("a/job.YML"), Format::Yaml);
  EXPECT_EQ(format_from_path("x.y.json"), Format::Json);
  // No format is found for an unknown extension, no extension, a file named only .toml, an empty
  // extension, a dot in a directory name only, or a non-ASCII byte.
  for (const char* none : {"job.txt", "job", ".toml", "job.", "dir.json/job", "job.\xff"}) {
    EXPECT_EQ(format_from_path(none), std::nullopt) << none;
  }
  EXPECT_EQ(extension(Format::Yaml), "yaml");
}

TEST(JobName, GoodAndBadNames) {
  // Even .. is accepted, since it uses only allowed characters.
  for (const char* name : {"run-1", "a_b.c", "X9", ".."}) {
    EXPECT_EQ(parse_ok(std::string("name = \"") + name + "\"", Format::Toml).name, name);
  }
  // Each refused name is paired with how the error shows it: in quotes, with a quote or tab
  // character written as an escape.
  const std::pair<const char*, const char*> bad[] = {
      {"", "\"\""}, {"my job", "\"my job\""}, {"a/b", "\"a/b\""}, {"café", "\"café\""}, {"a+b", "\"a+b\""},
      {"a\\\"b", "\"a\\\"b\""}, {"tab\\t", "\"tab\\t\""}};
  for (const auto& [name, shown] : bad) {
    const auto job = Job::parse_as(std::string("name = \"") + name + "\"", Format::Toml);
    ASSERT_FALSE(job) << name;
    // The whole structured error must match, kind and field name included, not only its message.
    EXPECT_EQ(job.error(), error::Error::invalid("job name", std::string("must be letters, digits, '-', '_' or '.', got ") + shown));
  }
}

TEST(JobTimeout, RefusedValuesShowTheirNumber) {
  // Zero, negative zero, negatives, infinities and NaN are refused; the message prints -0.0 as -0
  // and nan as NaN.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"}, {"-0.0", "-0"}, {"-1.5", "-1.5"}, {"inf", "inf"}, {"-inf", "-inf"}, {"nan", "NaN"}};
  for (const auto& [value, shown] : cases) {
    const auto job = Job::parse_as(std::string("name = \"a\"\ntimeout_minutes = ") + value, Format::Toml);
    ASSERT_FALSE(job) << value;
    EXPECT_EQ(job.error().message(), std::string("invalid timeout: must be positive and finite, got ") + shown + " minutes");
  }
}

TEST(JobTimeout, Durations) {
  // Minutes become nanoseconds: 5 minutes is 300 s and 0.5 minutes is 30 s. Without
  // timeout_minutes there is no limit.
  EXPECT_EQ(parse_ok("name = \"a\"\ntimeout_minutes = 5", Format::Toml).timeout, std::chrono::nanoseconds(300s));
  EXPECT_EQ(parse_ok("name = \"a\"\ntimeout_minutes = 0.5", Format::Toml).timeout, std::chrono::nanoseconds(30s));
  EXPECT_EQ(parse_ok("name = \"a\"", Format::Toml).timeout, std::nullopt);
  // The least subnormal passes and rounds to a zero duration.
  EXPECT_EQ(parse_ok("name = \"a\"\ntimeout_minutes = 5e-324", Format::Toml).timeout, std::chrono::nanoseconds(0));
  // Beyond the clock's range: no limit, never a wrap-around.
  for (const char* huge : {"1e300", "3.0744573456182586e17", "1.6e8"}) {
    EXPECT_EQ(parse_ok(std::string("name = \"a\"\ntimeout_minutes = ") + huge, Format::Toml).timeout, std::nullopt) << huge;
  }
  // 1e8 minutes is 6e18 ns, under 2^63 ns (about 1.537e8 minutes), so it keeps a limit, while
  // 1.6e8 minutes does not.
  EXPECT_EQ(parse_ok("name = \"a\"\ntimeout_minutes = 1e8", Format::Toml).timeout, std::chrono::nanoseconds(6'000'000'000s));
  // The nearest nanosecond of the product's exact value: 60 x 2.5e-11 is the
  // double just below 1.5e-9 s (its product by 1e9 rounds up to 1.5), and
  // 60 x 1.6276041666666666e-05 is 2^-10 s = 976562.5 ns exactly, a half
  // rounded to even.
  EXPECT_EQ(parse_ok("name = \"a\"\ntimeout_minutes = 2.5e-11", Format::Toml).timeout, std::chrono::nanoseconds(1));
  EXPECT_EQ(parse_ok("name = \"a\"\ntimeout_minutes = 1.6276041666666666e-05", Format::Toml).timeout,
            std::chrono::nanoseconds(976562));
}

// An integer beyond 64 bits is the number it names, as a float of that size:
// a positive one is no limit, a negative one is refused showing its value,
// one beyond the range of a double is out of range.
TEST(JobTimeout, IntegersBeyondSixtyFourBits) {
  // huge is 2^64, one past the largest unsigned 64-bit value; past_double is 10^400, beyond the
  // range of any double.
  const std::string huge = "18446744073709551616", past_double = "1" + std::string(400, '0');
  for (const auto& [text, format] : {std::pair{R"({"name":"a","timeout_minutes":)" + huge + "}", Format::Json},
                                     {"name: a\ntimeout_minutes: " + huge, Format::Yaml},
                                     {"name: a\ntimeout_minutes: 0x1ffffffffffffffff", Format::Yaml},
                                     {"name: a\ntimeout_minutes: 0o7777777777777777777777777", Format::Yaml}}) {
    // Each of these reads as a float of at least about 1.8e19 minutes, far past the clock's range,
    // so there is no limit. The hexadecimal and octal YAML forms are held to the same rule.
    EXPECT_EQ(parse_ok(text, format).timeout, std::nullopt) << text;
  }
  for (const auto& [text, format] : {std::pair{R"({"name":"a","timeout_minutes":-)" + huge + "}", Format::Json},
                                     {"name: a\ntimeout_minutes: -" + huge, Format::Yaml}}) {
    const auto job = Job::parse_as(text, format);
    ASSERT_FALSE(job) << text;
    // The refused value is shown as the double nearest to -2^64, printed in its shortest digits:
    // 18446744073709552000.
    EXPECT_EQ(job.error().message(), "invalid timeout: must be positive and finite, got -18446744073709552000 minutes");
  }
  for (const std::string& far : {past_double, std::string("1e400")}) {
    const auto job = Job::parse_as(R"({"name":"a","timeout_minutes":)" + far + "}", Format::Json);
    ASSERT_FALSE(job) << far;
    // Column 31 is where the number starts, right after the colon that follows timeout_minutes.
    EXPECT_EQ(job.error().message(), "can't read job: number out of range at line 1 column 31");
  }
}

TEST(JobSolver, Choices) {
  // No [solver] table, an empty one, and direct = "auto" each give the automatic choice.
  EXPECT_TRUE(parse_ok("name = \"a\"", Format::Toml).direct.kind() == backend::Choice::Kind::Auto);
  EXPECT_TRUE(parse_ok("name = \"a\"\n[solver]\n", Format::Toml).direct.kind() == backend::Choice::Kind::Auto);
  EXPECT_TRUE(parse_ok("name = \"a\"\n[solver]\ndirect = \"auto\"", Format::Toml).direct.kind() == backend::Choice::Kind::Auto);
  EXPECT_EQ(parse_ok("name = \"a\"\n[solver]\ndirect = \"quarnelite\"", Format::Toml).direct.to_string(), "quarnelite");
  // An unknown but well-formed backend name is kept as a choice rather than refused here.
  EXPECT_EQ(parse_ok("name = \"a\"\n[solver]\ndirect = \"no-such-solver\"", Format::Toml).direct,
            *backend::Choice::parse("no-such-solver"));
  // Auto with a capital letter is refused, because a backend name must be lower-case.
  const auto job = Job::parse_as("name = \"a\"\n[solver]\ndirect = \"Auto\"", Format::Toml);
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().message(),
            "invalid backend: a backend's name is lower-case letters, digits, '-' and '_', got \"Auto\"");
}

// One reader input paired with the exact message the reader must give for it.
struct ReaderCase {
  Format format;
  std::string text;
  std::string reason;  // the reader's whole message
};

TEST(JobReaders, MessagesOfEveryFormat) {
  // TOML messages span several lines: the place, the offending line with a caret under the column,
  // and the reason, each ending in a newline. JSON and YAML messages are one line that ends in a
  // line and column.
  const ReaderCase cases[] = {
      // TOML: location, excerpt and reason.
      {Format::Toml, "nme = \"a\"",
       "TOML parse error at line 1, column 1\n  |\n1 | nme = \"a\"\n  | ^\n"
       "unknown field `nme`, expected one of `name`, `timeout_minutes`, `solver`, `task`\n"},
      {Format::Toml, "name = \"a\"\nName = \"b\"",
       "TOML parse error at line 2, column 1\n  |\n2 | Name = \"b\"\n  | ^\n"
       "unknown field `Name`, expected one of `name`, `timeout_minutes`, `solver`, `task`\n"},
      {Format::Toml, "name = 5", "TOML parse error at line 1, column 8\n  |\n1 | name = 5\n  |        ^\ninvalid type: integer `5`, expected a string\n"},
      {Format::Toml, "", "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nmissing field `name`\n"},
      {Format::Toml, "name = \"a\"\n[solver]\nx = 1",
       "TOML parse error at line 3, column 1\n  |\n3 | x = 1\n  | ^\nunknown field `x`, expected `direct`\n"},
      {Format::Toml, "name = \"a\"\ntask = 5",
       "TOML parse error at line 2, column 8\n  |\n2 | task = 5\n  |        ^\ninvalid type: integer `5`, expected a map\n"},
      {Format::Toml, "name = \"a\"\nsolver = 5",
       "TOML parse error at line 2, column 10\n  |\n2 | solver = 5\n  |          ^\ninvalid type: integer `5`, expected struct SolverFile\n"},
      {Format::Toml, "name = \"a\"\ntimeout_minutes = \"x\"",
       "TOML parse error at line 2, column 19\n  |\n2 | timeout_minutes = \"x\"\n  |                   ^\ninvalid type: string \"x\", expected f64\n"},
      // A long line shows as a window of 80 characters around the place, the
      // caret under it; characters are never cut, columns count them.
      {Format::Toml, "name = \"" + std::string(1000, 'x') + "\" @",
       "TOML parse error at line 1, column 1011\n  |\n1 | …" + std::string(77, 'x') + "\" @\n  | " +
           std::string(80, ' ') + "^\nError while parsing key-value pair: expected a comment or whitespace, saw '@'\n"},
      {Format::Toml, "name = [\"" + repeat("é", 500) + "\", @, \"" + repeat("é", 500) + "\"]",
       "TOML parse error at line 1, column 513\n  |\n1 | …" + repeat("é", 37) + "\", @, \"" + repeat("é", 36) + "…\n  | " +
           std::string(41, ' ') + "^\nError while parsing value: could not determine value type\n"},
      {Format::Toml, "name = \"a\"\n\"é\" = " + std::string(140, '['),
       "TOML parse error at line 2, column 143\n  |\n2 | …" + std::string(80, '[') + "\n  | " + std::string(77, ' ') +
           "^\nnesting deeper than 128 levels\n"},
      // toml++ quotes a key whole: 80 characters of it.
      {Format::Toml, "name = \"a\"\n" + std::string(1000, 'k') + " = 1\n" + std::string(1000, 'k') + " = 2",
       "TOML parse error at line 3, column 1004\n  |\n3 | …" + std::string(76, 'k') + " = 2\n  | " +
           std::string(80, ' ') + "^\nError while parsing key-value pair: cannot redefine existing integer '" +
           std::string(80, 'k') + "…\n"},
      // JSON: "{} at line {} column {}".
      {Format::Json, R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 13"},
      {Format::Json, R"({"name":"a","solver":{"direct":"x","direct":"y"}})", "duplicate field `direct` at line 1 column 36"},
      {Format::Json, R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
      {Format::Json, R"({"name":"a"} {})", "trailing characters at line 1 column 14"},
      {Format::Json, R"({"name":"a","task":{"x":[1,{"y":null}]}})",
       "invalid type: null, expected any valid TOML value at line 1 column 33"},
      {Format::Json, R"({"name":"a","task":{"x":9223372036854775808}})", "u64 value was too large in `x` at line 1 column 25"},
      {Format::Json, R"({"name":"a","task":{"x":1,"x":2}})", "duplicate key: `x` at line 1 column 27"},
      {Format::Json, R"({"Name":"a"})",
       "unknown field `Name`, expected one of `name`, `timeout_minutes`, `solver`, `task` at line 1 column 2"},
      {Format::Json, R"({"name":"a","solver":{"x":1}})", "unknown field `x`, expected `direct` at line 1 column 23"},
      {Format::Json, "[1]", "invalid type: sequence, expected struct JobFile at line 1 column 1"},
      {Format::Json, "{\"name\":\n\"a\",", "EOF while parsing an object at line 2 column 5"},
      {Format::Json, "", "EOF while parsing a value at line 1 column 1"},
      {Format::Json, R"({"name":"a","timeout_minutes":true})", "invalid type: boolean `true`, expected f64 at line 1 column 31"},
      // YAML.
      {Format::Yaml, "", "missing field `name` at line 1 column 1"},
      {Format::Yaml, "~", "missing field `name` at line 1 column 1"},
      {Format::Yaml, "NuLl", "missing field `name` at line 1 column 1"},
      {Format::Yaml, "name: a\n---\nname: b",
       "multiple YAML documents detected; a job file holds one document: split the others into files of their own"},
      {Format::Yaml, "nme: a", "unknown field `nme`, expected one of name, timeout_minutes, solver, task at line 1 column 1"},
      {Format::Yaml, "name: a\nsolver:\n  x: 1", "unknown field `x`, expected one of direct at line 3 column 3"},
      {Format::Yaml, "name: ~", "invalid type: null, expected a string at line 1 column 7"},
      {Format::Yaml, "name: a\nname: b", "duplicate entry with key \"name\" at line 2 column 1"},
      {Format::Yaml, "name: a\ntask:\n  n: [1, ~]", "invalid type: null, expected any valid TOML value at line 3 column 10"},
      {Format::Yaml, "name: a\ntask:\n  n: 9223372036854775808", "u64 value was too large in `n` at line 3 column 6"},
      {Format::Yaml, "- 1", "invalid type: sequence, expected struct JobFile at line 1 column 1"},
  };
  // Every error must be a Parse error whose source is job, the name parse_as uses where load would
  // give the file's path.
  for (const auto& c : cases) {
    const auto job = Job::parse_as(c.text, c.format);
    ASSERT_FALSE(job) << c.text;
    EXPECT_EQ(job.error(), error::Error(error::Parse{"job", c.reason})) << c.text << "\n" << job.error().message();
  }
}

TEST(JobReaders, JsonNumbersAndTrailingSpace) {
  // Both ends of the signed 64-bit range read as integers, 1.0 and 1e3 read as floats, and
  // whitespace after the document, carriage return included, is allowed.
  const Job job = parse_ok(
      R"({"name":"a","task":{"min":-9223372036854775808,"max":9223372036854775807,"f":1.0,"e":1e3}})"
      "\n\n \t\r\n",
      Format::Json);
  // -9223372036854775808 must stay an integer even though its magnitude is one past the largest
  // positive value.
  EXPECT_EQ(job.task.at("min"), Value(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(job.task.at("max"), Value(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(job.task.at("f"), Value(1.0));
  EXPECT_EQ(job.task.at("e"), Value(1000.0));
}

// One rule in every format: an integer that no 64-bit key can hold is
// refused with its key path, never read as a float, an infinity or a text;
// so is a float literal beyond the double range.
TEST(JobReaders, IntegersBeyond64BitsAreRefusedAlike) {
  // 400 nines is far past any 64-bit integer and also past the range of a double.
  const std::string digits400(400, '9');
  struct Case {
    Format format;
    std::string text;
    std::string reason;
  };
  // The reason names the key path and the place of the number. a.b means a value inside an array
  // under a, column 31 in the first case.
  const Case cases[] = {
      {Format::Json, R"({"name":"a","task":{"a":{"b":[18446744073709551616]}}})",
       "u64 value was too large in `a.b` at line 1 column 31"},
      {Format::Json, R"({"name":"a","task":{"x":-9223372036854775809}})", "i64 value was too small in `x` at line 1 column 25"},
      {Format::Json, R"({"name":"a","task":{"x":)" + digits400 + "}}", "u64 value was too large in `x` at line 1 column 25"},
      {Format::Yaml, "name: a\ntask:\n  x: " + digits400, "u64 value was too large in `x` at line 3 column 6"},
      {Format::Yaml, "name: a\ntask:\n  x: 0x10000000000000000", "u64 value was too large in `x` at line 3 column 6"},
      {Format::Yaml, "name: a\ntask:\n  x: -9223372036854775809", "i64 value was too small in `x` at line 3 column 6"},
      {Format::Yaml, "name: a\ntask:\n  x: 1e400", "number out of range at line 3 column 6"},
      {Format::Json, R"({"name":"a","task":{"x":1e400}})", "number out of range at line 1 column 25"},
  };
  for (const Case& c : cases) {
    const auto job = Job::parse_as(c.text, c.format);
    ASSERT_FALSE(job) << c.text;
    EXPECT_EQ(job.error(), error::Error(error::Parse{"job", c.reason})) << job.error().message();
  }
  // The TOML reader must refuse the same three kinds of number; only the refusal is checked here,
  // not its text.
  for (const char* toml : {"name = \"a\"\n[task]\nx = 9223372036854775808", "name = \"a\"\n[task]\nx = 0x10000000000000000",
                           "name = \"a\"\n[task]\nx = 1e400"}) {
    EXPECT_FALSE(Job::parse_as(toml, Format::Toml)) << toml;
  }
  // A signed octal or hexadecimal literal is a text in YAML 1.2's core schema.
  EXPECT_EQ(parse_ok("name: a\ntask:\n  x: +0o17\n  y: 0o17", Format::Yaml).task,
            (Table{{"x", std::string("+0o17")}, {"y", std::int64_t{15}}}));
}

// Nesting is bounded at 128 levels in every format, dotted TOML keys and
// table headers included (deeper ones once overflowed the stack).
TEST(JobReaders, NestingIsBounded) {
  // Builds a dotted key with the given number of parts, so 3 gives a.a.a.
  const auto dotted = [](std::size_t levels) {
    std::string key = "a";
    for (std::size_t k = 1; k < levels; ++k) key += ".a";
    return key;
  };
  // The root, [task] and 126 more tables.
  const auto under_task = Job::parse_as("name = \"a\"\n[task]\n" + dotted(127) + " = 1", Format::Toml);
  // The message is cut to 300 characters because the key it quotes can be very long.
  EXPECT_TRUE(under_task) << under_task.error().message().substr(0, 300);
  // One part more than the passing case must be refused. So must a long key or header in each TOML
  // form: a bare dotted key, a table header, an array-of-tables header, a header and dotted key
  // that only go too deep together (102 plus 99 levels), and a key inside an inline table.
  for (const std::string& text :
       {"name = \"a\"\n[task]\n" + dotted(128) + " = 1", "name = \"a\"\n" + dotted(7000) + " = 1",
        "name = \"a\"\n[" + dotted(100000) + "]\n", "name = \"a\"\n[[" + dotted(100000) + "]]\n",
        "name = \"a\"\n[task." + dotted(100) + "]\n" + dotted(100) + " = 1\n",
        "name = \"a\"\nx = {" + dotted(100000) + " = 1}\n"}) {
    const auto job = Job::parse_as(text, Format::Toml);
    ASSERT_FALSE(job) << text.substr(0, 80);
    // Only the presence of the reason is checked, since the place and the excerpt differ from case
    // to case.
    EXPECT_NE(job.error().message().find("nesting deeper than 128 levels"), std::string::npos)
        << job.error().message().substr(0, 300);
  }
  // Dots inside strings and comments, and floats, are not nesting.
  const std::string dots(2000, '.');
  // 2000 dots in a basic string, a comment, a quoted key and a multi-line literal string, and the
  // points in floats, must not count as nesting.
  EXPECT_TRUE(Job::parse_as("name = \"" + dots + "\" # " + dots + "\n[task]\n'" + dots + "' = 1.5\nb = '''\n" + dots +
                                "\n'''\nc = [1.5, 2.5, {d = 0.5}]\n",
                            Format::Toml));
}

TEST(JobReaders, YamlScalarsWhereTextIsExpected) {
  // Inside the task, YAML scalars keep their own types. Where text is required, a number becomes
  // its text: the name 2024 becomes "2024" and the key 1 becomes "1".
  const Job job = parse_ok("name: 2024\nsolver:\n  direct: quarnelite\ntask:\n  1: true\n  x: 0x10\n  y: '5'\n  z: .inf",
                           Format::Yaml);
  EXPECT_EQ(job.name, "2024");
  EXPECT_EQ(job.direct.to_string(), "quarnelite");
  EXPECT_EQ(job.task.at("1"), Value(true));
  // 0x10 is an integer in YAML 1.2's core schema, so it reads as 16.
  EXPECT_EQ(job.task.at("x"), Value(std::int64_t{16}));
  EXPECT_EQ(job.task.at("y"), Value(std::string("5")));
  EXPECT_EQ(job.task.at("z"), Value(std::numeric_limits<double>::infinity()));
  // A null solver counts as absent and gives the automatic choice; a null timeout is accepted as
  // well.
  EXPECT_TRUE(parse_ok("name: a\ntimeout_minutes: ~\nsolver: ~", Format::Yaml).direct.kind() == backend::Choice::Kind::Auto);
}

// Where the former YAML reader departed from YAML 1.2, the values PyYAML
// reads, or a refusal where PyYAML refuses too.
TEST(JobReaders, YamlFollowsYaml12) {
  // Reads a YAML job with the given task body and returns the task as JSON text or the error
  // message, so both outcomes compare as strings.
  const auto task = [](const std::string& body) {
    auto job = Job::parse_as("name: a\ntask:\n" + body, Format::Yaml);
    return job ? to_json(Value(job->task)) : "error: " + job.error().message();
  };
  // The cases cover the \N and \_ escapes in a value and in a key, core tags converting plain and
  // quoted scalars, a single-quoted scalar of blank lines folding to one line feed, an anchor or
  // tag before a block scalar, and tags on flow collections.
  const std::pair<std::string, std::string> cases[] = {
      {"  a: \"\\N\\_\"\n", "{\"a\":\"\u0085\u00a0\"}"},
      {"  \"\\N\": 1\n", "{\"\u0085\":1}"},
      {"  a: !!float \"2.5\"\n  b: !!int \"7\"\n  c: !!str 3\n  d: !!bool \"true\"\n",
       R"({"a":2.5,"b":7,"c":"3","d":true})"},
      {"  a: '\n\n    '\n", R"({"a":"\n"})"},
      {"  a:\n    - &x |\n      text\n    - !!str >\n      b\n", R"({"a":["text\n","b\n"]})"},
      {"  a: [!!seq [1], !!map {b: 2}]\n", R"({"a":[[1],{"b":2}]})"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(task(body), expected) << body;

  // A bare carriage return separates lines the same way a line feed does.
  EXPECT_EQ(parse_ok("name: a\rtask:\r  x: 1", Format::Yaml).task, (Table{{"x", std::int64_t{1}}}));
  // A custom tag, a tag whose text doesn't fit it, a raw control character, and a %YAML directive
  // with no --- after it are each refused with the exact reason and place.
  const std::pair<std::string, std::string> refused[] = {
      {"name: a\ntask:\n  a: !custom x", "the tag !custom isn't one of the core schema's (!!str, !!int, !!float, "
                                         "!!bool, !!null, !!seq, !!map) at line 3 column 6"},
      {"name: a\ntask:\n  a: !!int 2.5", "\"2.5\" isn't a valid !!int at line 3 column 6"},
      {"name: a\ntask:\n  a: !!seq {b: 1}", "the tag tag:yaml.org,2002:seq doesn't fit a mapping at line 3 column 6"},
      {"name: a\ntask:\n  a: \"x\x01y\"",
       "the character U+0001 isn't allowed in YAML: write it as an escape in a double-quoted string at line 3 "
       "column 8"},
      {"%YAML 1.2\nname: a", "did not find expected <document start> at line 2 column 1"},
  };
  for (const auto& [text, reason] : refused) {
    const auto job = Job::parse_as(text, Format::Yaml);
    ASSERT_FALSE(job) << text;
    EXPECT_EQ(job.error(), error::Error(error::Parse{"job", reason})) << job.error().message();
  }
  // An unclosed quote is refused; only the refusal is checked.
  EXPECT_FALSE(Job::parse_as("name: \"a", Format::Yaml));
  // With --- after the directive the document is read, and !!float on a quoted number gives a
  // timeout.
  EXPECT_TRUE(parse_ok("%YAML 1.2\n---\nname: a\ntimeout_minutes: !!float \"2.5\"", Format::Yaml).timeout);
}

// The task of a YAML or TOML job as JSON text, or the error's message.
std::string task_of(const std::string& text, Format format) {
  const auto job = Job::parse_as(text, format);
  // The error text is prefixed with "error: " so it cannot be mistaken for JSON.
  return job ? to_json(Value(job->task)) : "error: " + job.error().message();
}

// Block scalars and quoted escapes that an earlier YAML library misread:
// an empty block scalar in a nested collection swallowed the lines after it
// (at the end of the input it read bytes from outside the text), a clipped
// block scalar at the end of the input gained a line feed, long quoted
// scalars with '' escapes leaked, and some invalid documents were read.
TEST(JobReaders, YamlBlockScalarsAndEscapes) {
  const std::string quotes(600, '\'');
  std::string escaped, unescaped;
  // escaped holds 300 copies of x''. In a single-quoted scalar each '' stands for one quote, so
  // unescaped holds the 300 copies of x' that the reader must give back.
  for (int k = 0; k < 300; ++k) escaped += "x''", unescaped += "x'";
  // An empty block scalar reads as an empty string and leaves the keys after it in place. A
  // clipped scalar gains a line feed only when the input has one after its text, and |+ keeps the
  // blank line, giving "\n".
  const std::pair<std::string, std::string> cases[] = {
      {"name: a\ntask:\n  x: |\n  y: 1\n", R"({"x":"","y":1})"},
      {"name: a\ntask:\n  x: >\n  y: 1\n", R"({"x":"","y":1})"},
      {"name: a\ntask:\n  x:\n  - |\n  - b\n", R"({"x":["","b"]})"},
      {"name: a\ntask:\n  x:\n    y:\n    - >-\n    - |+\n\n    - c\n", R"({"x":{"y":["","\n","c"]}})"},
      {"name: a\ntask:\n  x: |\n", R"({"x":""})"},
      {"name: a\ntask:\n  x: >", R"({"x":""})"},
      {"name: a\ntask:\n  x: |\n    a", R"({"x":"a"})"},
      {"name: a\ntask:\n  x: |\n    a\n", R"({"x":"a\n"})"},
      {"name: a\ntask:\n  x: '" + escaped + "'\n", R"({"x":")" + unescaped + R"("})"},
      {"name:\njob\n", "error: can't read job: while scanning a simple key, could not find expected ':' at line 3 column 1"},
  };
  // The last case has name with no value on its line and a bare word on the next, which must be
  // refused rather than read.
  for (const auto& [text, expected] : cases) EXPECT_EQ(task_of(text, Format::Yaml), expected) << text;
  // A block scalar for name gives its text, here without a final line feed since the input ends
  // right after a.
  EXPECT_EQ(parse_ok("name: |\n  a", Format::Yaml).name, "a");
}

// A float tag on an integer reads as the nearest double, whatever its size
// or base.
TEST(JobReaders, YamlFloatTagOnIntegers) {
  // Each value is read under !!float and must give the nearest double. 0x20000000000001 is 2^53 +
  // 1, a tie between 2^53 and 2^53 + 2, which goes to the even 2^53. 0x20000000000003 is a tie
  // that goes up to 2^53 + 4. 300 nines rounds to 1e+300, while 400 nines is past the range.
  const std::pair<std::string, std::string> cases[] = {
      {"!!float 5", "5.0"},
      {"!!float -7", "-7.0"},
      {"!!float 9007199254740993", "9007199254740992.0"},  // 2^53 + 1, a tie, rounds to even
      {"!!float 18446744073709551616", "1.8446744073709552e+19"},
      {"!!float -9223372036854775809", "-9.223372036854776e+18"},
      {"!!float 0x10000000000000000", "1.8446744073709552e+19"},
      {"!!float 0x20000000000001", "9007199254740992.0"},
      {"!!float 0x20000000000003", "9007199254740996.0"},
      {"!!float 0o2000000000000000000000", "1.8446744073709552e+19"},
      {"!!float " + std::string(300, '9'), "1e+300"},
      {"!!float " + std::string(400, '9'), "error: can't read job: number out of range at line 3 column 6"},
  };
  for (const auto& [value, expected] : cases) {
    const std::string json = task_of("name: a\ntask:\n  x: " + value + "\n", Format::Yaml);
    // An expected value starting with error is compared whole; every other one is wrapped as the
    // value of x.
    EXPECT_EQ(json, expected.starts_with("error") ? expected : R"({"x":)" + expected + "}") << value;
  }
}

// Where YAML 1.1 (which the library follows) and 1.2 read one text
// differently, the text is refused rather than misread.
TEST(JobReaders, YamlRefusesWhatVersionsReadDifferently) {
  // Raw U+0085, U+2028 and U+2029 are refused wherever they stand: in a plain scalar, a comment or
  // a quoted string. The column given is that of the character, for example 11 after "name: a # ".
  // A ? directly before text inside brackets or braces is refused too.
  const std::pair<std::string, std::string> cases[] = {
      {"name: a\ntask:\n  x: a\xC2\x85y: 1\n", "the character U+0085 is a line break to some YAML readers and not to "
                                               "others: write it as an escape in a double-quoted string (\\N, \\L, "
                                               "\\P) at line 3 column 7"},
      {"name: a # \xE2\x80\xA8x: 1\n", "the character U+2028 is a line break to some YAML readers and not to "
                                       "others: write it as an escape in a double-quoted string (\\N, \\L, \\P) at "
                                       "line 1 column 11"},
      {"name: a\ntask:\n  x: \"\xE2\x80\xA9\"\n", "the character U+2029 is a line break to some YAML readers and not "
                                                  "to others: write it as an escape in a double-quoted string (\\N, "
                                                  "\\L, \\P) at line 3 column 7"},
      {"name: a\ntask:\n  x: [?y]\n", "in a flow collection, write `? ` with a space before an explicit key, or "
                                      "quote a text that begins with `?` at line 3 column 8"},
      {"name: a\ntask:\n  x: {?y: 1}\n", "in a flow collection, write `? ` with a space before an explicit key, or "
                                         "quote a text that begins with `?` at line 3 column 8"},
  };
  for (const auto& [text, reason] : cases) {
    const auto job = Job::parse_as(text, Format::Yaml);
    ASSERT_FALSE(job) << text;
    EXPECT_EQ(job.error(), error::Error(error::Parse{"job", reason})) << job.error().message();
  }
  // Escapes of these characters, a `? ` with a space and a `?` inside a
  // plain scalar read as they should.
  EXPECT_EQ(task_of("name: a\ntask:\n  x: \"\\N\\L\\P\"\n  y: [? z : 1]\n  w: [a?b]\n", Format::Yaml),
            "{\"w\":[\"a?b\"],\"x\":\"\u0085\u2028\u2029\",\"y\":[{\"z\":1}]}");
}

// One job written in all three formats, with the JSON keys in a different order, must give equal
// names, timeouts, solver choices and tasks.
TEST(JobReaders, SameJobInEveryFormat) {
  const Job toml = parse_ok(
      "name = \"wg\"\ntimeout_minutes = 2\n[solver]\ndirect = \"quarnelite\"\n"
      "[task]\nkind = \"structure\"\nb = [1, 2.5, \"x\", true]\na = { c = -3 }\nB = 0.1\n",
      Format::Toml);
  const Job json = parse_ok(
      R"({"task":{"kind":"structure","b":[1,2.5,"x",true],"a":{"c":-3},"B":0.1},"name":"wg","timeout_minutes":2,"solver":{"direct":"quarnelite"}})",
      Format::Json);
  const Job yaml = parse_ok(
      "name: wg\ntimeout_minutes: 2\nsolver:\n  direct: quarnelite\n"
      "task:\n  kind: structure\n  b: [1, 2.5, x, true]\n  a: {c: -3}\n  B: 0.1\n",
      Format::Yaml);
  for (const Job* job : {&json, &yaml}) {
    EXPECT_EQ(job->name, toml.name);
    EXPECT_EQ(job->timeout, toml.timeout);
    EXPECT_EQ(job->direct, toml.direct);
    EXPECT_EQ(Value(job->task), Value(toml.task)) << to_json(Value(job->task));
  }
  // Keys come out in ascending byte order.
  std::string keys;
  for (const auto& [key, value] : toml.task) keys += key + " ";
  // B comes before a because an upper-case letter has a lower byte value than any lower-case one.
  EXPECT_EQ(keys, "B a b kind ");
}

// Reads a TOML job whose task is `body` and compares: with the task as JSON
// text; with "error" (refused); or with "reason|line, column" (refused with
// that reason at that place).
void expect_toml_task(const std::string& body, const std::string& expected) {
  const auto job = Job::parse_as("name = \"a\"\n[task]\n" + body, Format::Toml);
  const auto bar = expected.find('|');
  if (expected == "error") {
    EXPECT_FALSE(job) << body;
  } else if (bar != std::string::npos) {
    ASSERT_FALSE(job) << body;
    const std::string message = job.error().message();
    // Only the line and column after the | and the reason before it are checked, not the excerpt
    // between them.
    EXPECT_NE(message.find("TOML parse error at line " + expected.substr(bar + 1)), std::string::npos) << message;
    // The reason must form the last line of the message.
    EXPECT_TRUE(message.ends_with("\n" + expected.substr(0, bar) + "\n")) << message;
  } else {
    // On an unexpected error, the message cut to 400 characters takes the place of the JSON, so
    // the mismatch shows what went wrong.
    EXPECT_EQ(job ? to_json(Value(job->task)) : job.error().message().substr(0, 400), expected) << body.substr(0, 80);
  }
}

// TOML 1.1 syntax: the escapes \e and \xHH, inline tables over several
// lines with a trailing comma, and times without seconds. Forms that the
// parser's switch for newer syntax also lets in but that TOML 1.1 does not
// have are refused.
TEST(JobReaders, Toml11) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(a = "\e[0m\x41\xE9\x00")", "{\"a\":\"\\u001b[0mA\u00e9\\u0000\"}"},
      {"a = {\n  b = 1, # one\n  c = [2,\n  3],\n}", R"({"a":{"b":1,"c":[2,3]}})"},
      {"a = {b = 1,}", R"({"a":{"b":1}})"},
      {"a = 07:32\nb = 1979-05-27T07:32\nc = 1979-05-27 07:32-07:00", R"({"a":"07:32:00","b":"1979-05-27T07:32:00","c":"1979-05-27T07:32:00-07:00"})"},
      {"\"a+b\" = 1\n'\u00e9' = 2", "{\"a+b\":1,\"\u00e9\":2}"},
      {R"(a = "\x4")", "error"},
      {"a = {,}", "error"},
      {"a = 07:32.5", "error"},
      // Non-ASCII characters where whitespace may stand (undefined behaviour
      // inside toml++ once).
      {"\"k\"\u00b5 = 1", "error"},
      {"k\u2cff = 1", "error"},
      {"a = 1\ufb40", "error"},
      {"a = \"\"\"\\\u00b5\"\"\"", "error"},
      {"a+b = 1", "a bare key holds only ASCII letters, digits, '-' and '_': quote this key|3, column 1"},
      {"x.\u00e9 = 1", "a bare key holds only ASCII letters, digits, '-' and '_': quote this key|3, column 3"},
      {"[task.\u00e9]", "a bare key holds only ASCII letters, digits, '-' and '_': quote this key|3, column 7"},
      {"a = 0x1p3", "hexadecimal floats aren't TOML: write the number in decimal|3, column 5"},
      {"a = [-0x1.8p1]", "hexadecimal floats aren't TOML: write the number in decimal|3, column 6"},
  };
  for (const auto& [body, expected] : cases) expect_toml_task(body, expected);
}

// A number literal of any length reads as its value; one beyond the range of
// its kind is refused with its place. Keys, strings and comments that look
// like long numbers are left alone.
TEST(JobReaders, TomlLongNumberLiterals) {
  // ones is 400 ones, zeros is 200 zeros, and underscored is 100 copies of 0_.
  const std::string ones(400, '1'), zeros(200, '0');
  std::string underscored;
  for (int k = 0; k < 100; ++k) underscored += "0_";
  // Long literals read as their nearest value: 1_0.0_1e followed by 0_…0_2 has exponent 2 and
  // gives 1001.0, and 1e- with 200 zeros and a 1 gives 0.1. Hexadecimal, octal and binary accept
  // any number of leading zeros. A decimal with a leading zero, or with a stray character after
  // its digits, is refused.
  const std::pair<std::string, std::string> cases[] = {
      {"a = 0." + ones, R"({"a":0.1111111111111111})"},
      {"a = [-" + ones + ".5e-400]", R"({"a":[-0.1111111111111111]})"},
      {"a = {b = 1" + std::string(300, '0') + ".0}", R"({"a":{"b":1e+300}})"},
      {"a = 1_0.0_1e" + underscored + "2", R"({"a":1001.0})"},
      {"a = 1e-" + zeros + "1", R"({"a":0.1})"},
      {"a = 0x" + zeros + "ff\nb = 0o" + zeros + "17\nc = 0b" + zeros + "101\nd = 0x" + zeros,
       R"({"a":255,"b":15,"c":5,"d":0})"},
      {std::string(100, '1') + " = \"" + ones + ".5\" # " + ones + ".5", "{\"" + std::string(100, '1') + "\":\"" + ones + ".5\"}"},
      {"a = 1" + ones + ".0", "number out of range|3, column 5"},
      {"a = [1, -1" + ones + "e1]", "number out of range|3, column 9"},
      {"a = \"\u00e9\"\nb = 0x1" + zeros, "number out of range|4, column 5"},
      {"a = 0." + ones + "x", "error"},
      {"a = 0" + ones + ".0", "error"},
  };
  for (const auto& [body, expected] : cases) expect_toml_task(body, expected);
}

TEST(JobReaders, TomlKeepsDatetimesAndBom) {
  // The source keeps the text exactly, byte order mark and comment included, while the reader
  // skips the mark. Datetimes keep their text inside a Datetime value.
  const std::string text = "\xEF\xBB\xBFname = \"a\" # note\n[task]\nwhen = 1979-05-27T07:32:00Z\nday = 1979-05-27\n";
  const Job job = parse_ok(text, Format::Toml);
  EXPECT_EQ(job.source, text);
  EXPECT_EQ(job.task.at("when"), Value(Datetime{"1979-05-27T07:32:00Z"}));
  EXPECT_EQ(job.task.at("day"), Value(Datetime{"1979-05-27"}));
  // YAML with a leading mark reads too, and a job that has no task gets an empty task.
  EXPECT_TRUE(parse_ok("\xEF\xBB\xBFname: a", Format::Yaml).task.empty());
}

TEST(JobReaders, HostileDocumentsAreRefused) {
  // 100000 nested arrays: JSON stops at column 129, the 129th bracket, one level past 128.
  const std::string deep_json = std::string(100000, '[') + std::string(100000, ']');
  auto job = Job::parse_as(deep_json, Format::Json);
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error(), error::Error(error::Parse{"job", "recursion limit exceeded at line 1 column 129"}));

  // TOML must refuse the same nesting as a Parse error; its text is not checked.
  job = Job::parse_as("a = " + deep_json, Format::Toml);
  ASSERT_FALSE(job);
  EXPECT_TRUE(job.error().is<error::Parse>());

  job = Job::parse_as("name: a\ntask:\n  x: " + deep_json, Format::Yaml);
  ASSERT_FALSE(job);
  // rfind at position 0 checks that the YAML reason begins with the nesting budget message.
  EXPECT_EQ(job.error().get_if<error::Parse>()->reason.rfind("budget breached: nesting deeper than 128 levels", 0), 0u);

  // Aliases that would expand to 10^9 nodes.
  std::string laughs = "name: a\ntask:\n  a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // a1 through a9 each list ten aliases of the level before, so every level multiplies the
  // expanded size by ten.
  for (int k = 1; k <= 9; ++k) {
    laughs += "  a" + std::to_string(k) + ": &a" + std::to_string(k) + " [";
    for (int r = 0; r < 10; ++r) laughs += (r ? ", *a" : "*a") + std::to_string(k - 1);
    laughs += "]\n";
  }
  // The budget of 1000000 nodes must stop the expansion before it builds the whole tree.
  job = Job::parse_as(laughs, Format::Yaml);
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().get_if<error::Parse>()->reason.rfind("budget breached: more than 1000000 nodes", 0), 0u)
      << job.error().message();
}

TEST_F(TempDir, LoadPicksTheFormatAndNamesThePath) {
  // Extensions match without regard to case, and an unknown or missing extension, or a file named
  // only .toml, falls back to TOML.
  EXPECT_EQ(Job::load(write("job.YML", "name: a"))->format, Format::Yaml);
  EXPECT_EQ(Job::load(write("job.txt", "name = \"a\""))->format, Format::Toml);
  EXPECT_EQ(Job::load(write("job", "name = \"a\""))->format, Format::Toml);
  EXPECT_EQ(Job::load(write(".toml", "name = \"a\""))->format, Format::Toml);
  // The source is the file's text, unchanged.
  EXPECT_EQ(Job::load(write("j.json", "{\"name\":\"a\"}"))->source, "{\"name\":\"a\"}");

  // A trailing comma in JSON is refused, with the file's path as the source instead of job.
  const auto bad_reader = write("bad.json", "{\"name\":\"a\",}");
  auto job = Job::load(bad_reader);
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error(), error::Error(error::Parse{bad_reader.string(), "trailing comma at line 1 column 13"}));

  job = Job::load(write("bad-name.toml", "name = \"a b\""));
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().get_if<error::InvalidValue>()->what, "job name");

  // A Latin-1 byte makes the load fail with an Io error on the path, not a Parse error.
  job = Job::load(write("latin1.toml", "name = \"caf\xe9\""));
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error(), error::Error(error::Io{(dir_ / "latin1.toml").string(), "stream did not contain valid UTF-8"}));

  // A missing file reports the system's message, and a directory is refused as not a regular file.
  job = Job::load(dir_ / "missing.toml");
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error(), error::Error(error::Io{(dir_ / "missing.toml").string(), "No such file or directory"}));
  EXPECT_EQ(Job::load(dir_).error(), error::Error(error::Io{dir_.string(), "not a regular file"}));
}

// Untrusted paths: a FIFO (which would block for a writer) or a device
// (which may never end) is refused before reading; a text past 16 MiB is
// refused in every format, from a file after reading no further.
TEST_F(TempDir, LoadReadsRegularFilesOfBoundedSize) {
  // A FIFO named like a TOML job is still refused, because only regular files are read.
  const auto fifo = dir_ / "job.toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Job::load(fifo).error(), error::Error(error::Io{fifo.string(), "not a regular file"}));
  EXPECT_EQ(Job::load("/dev/zero").error(), error::Error(error::Io{"/dev/zero", "not a regular file"}));

  // big is the 11-byte name line, a # and max_job_bytes characters, so it is past the cap.
  const std::string big = "name = \"a\"\n#" + std::string(max_job_bytes, 'x') + "\n";
  const std::string reason = "budget breached: input larger than 16777216 bytes";
  const auto path = write("big.toml", big);
  EXPECT_EQ(Job::load(path).error(), error::Error(error::Parse{path.string(), reason}));
  // parse_as applies the same cap to text in every format.
  for (const Format format : {Format::Toml, Format::Json, Format::Yaml}) {
    EXPECT_EQ(Job::parse_as(big, format).error(), error::Error(error::Parse{"job", reason}));
  }
  // Just under the cap the reader itself decides.
  const auto under = Job::parse_as("name = \"a\"\n#" + std::string(max_job_bytes - 14, 'x') + "\n", Format::Toml);
  EXPECT_TRUE(under) << under.error().message().substr(0, 200);
}

}  // namespace
}  // namespace quarnelite::run
