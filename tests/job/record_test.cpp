/*
 * Tests how job values are read into records: a StructureTask from TOML, JSON and YAML text, and
 * two small local record kinds from tables built by hand. A record kind is described by a Fields
 * specialisation that gives a name and a tuple of field entries. The reader accepts either a table
 * keyed by those names or an array in field order. On failure it yields a Failure whose text gives
 * the problem and, on `in` lines, the key path. The helpers write a valid task with some keys
 * changed, parse it into a Job, read its task, and reduce the result to "ok" or the message text,
 * so whole tables of cases can be compared as strings.
 */
#include "job/record.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "job/structure_task.hpp"
#include "run/job.hpp"

namespace quarnelite::job {
namespace {

// Records of other kinds, declared as a task kind would declare them.
struct Inner {
  // A one-field record. The cases below give it as a table or as a one-element array.
  std::string name;
};
struct Counted {
  // Messages call this type usize. A negative integer is refused as a bad value, and a float is
  // refused even when it is whole, like 11.0.
  std::uint64_t points = 0;
  // When the key is absent, this stays empty. 255 is accepted, and 256 is refused as outside u8.
  std::optional<std::uint8_t> dimensions;
  // A nested record that may be left out. When given, it goes through the same table-or-array
  // reading as a top-level record.
  std::optional<Inner> inner;
};

}  // namespace
}  // namespace quarnelite::job

namespace quarnelite::job::record {
// The name appears in messages as "struct Inner". The single field is why an empty array is
// reported as "expected struct Inner with 1 elements".
template <>
struct Fields<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto list = std::tuple{field("name", &Inner::name)};
};
template <>
struct Fields<Counted> {
  static constexpr std::string_view name = "Counted";
  // The tuple order is the position order for array input, and it is also the order in which the
  // fields are listed in unknown-field messages.
  static constexpr auto list = std::tuple{field("points", &Counted::points), field("dimensions", &Counted::dimensions),
                                          field("inner", &Counted::inner)};
};
}  // namespace quarnelite::job::record

namespace quarnelite::job {
namespace {

// A valid structure task in TOML; `changes` replace or (with "") remove its
// keys, and `tail` follows the [task] table.
std::string toml_task(const std::map<std::string, std::string>& changes, const std::string& tail = "") {
  // The baseline is a task that reads successfully. Because std::map sorts its keys, they are
  // written alphabetically, so the tests never depend on the key order in the text.
  std::map<std::string, std::string> keys{
      {"kind", "\"structure\""}, {"stack", "\"soi_220\""}, {"wavelength_um", "1.55"}, {"layer", "\"Si\""},
      {"x_um", "[-1, 1]"},       {"y_um", "[-1, 1]"},      {"step_nm", "20"}};
  for (const auto& [key, value] : changes) {
    // An empty value means the key is removed. A key therefore can't be set to an empty text
    // through `changes`.
    if (value.empty()) {
      keys.erase(key);
    } else {
      keys[key] = value;
    }
  }
  // `name` comes first at the top level, then the [task] header. `tail` is appended after the task
  // keys, so `[[task.rect]]` tables placed in it belong to the task.
  std::string text = "name = \"t\"\n[task]\n";
  for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
  return text + tail;
}

// A parse failure is turned into a Failure with a "job: " prefix and an empty path, so it compares
// like any read failure.
record::Read<StructureTask> read_task(std::string_view text, run::Format format) {
  auto job = run::Job::parse_as(text, format);
  if (!job) return std::unexpected(record::Failure{"job: " + job.error().message(), {}});
  // Only the task sub-value is read as a StructureTask; the job name is not.
  return record::read<StructureTask>(run::Value(job->task));
}

// Collapses success to "ok" so one string column can hold both outcomes.
std::string outcome(const record::Read<StructureTask>& task) { return task ? "ok" : task.error().text(); }

// These are the accepted task keys in field order, as the unknown-field message lists them.
const char* const structure_keys =
    "`kind`, `stack`, `core_nm`, `bottom_oxide_um`, `wavelength_um`, `layer`, `x_um`, `y_um`, `z_um`, "
    "`side_y_um`, `step_nm`, `rect`, `circle`, `ring`";

TEST(RecordReading, StructureTaskMessagesAndKeyPaths) {
  struct Case {
    std::map<std::string, std::string> changes;
    std::string tail;
    std::string expected;
  };
  // From these rows: integers and exponents are accepted as f64, but strings and booleans are not.
  // Key names are case-sensitive. An unknown key is reported ahead of a missing one, and a type
  // error ahead of a missing key. A TOML date is accepted for `stack` and shown as a string when
  // refused. For the second rect, the path is `rect.center_um`, with no index. A single
  // [task.rect] table is a map where a sequence is expected.
  const Case cases[] = {
      {{{"rect", "[]"}}, "", "ok"},
      {{{"x_um", "[0, 5, 10]"}}, "", "invalid length 3, expected fewer elements in array\nin `x_um`\n"},
      {{{"x_um", "[1]"}}, "", "invalid length 1, expected an array of length 2\nin `x_um`\n"},
      {{{"x_um", "3"}}, "", "invalid type: integer `3`, expected an array of length 2\nin `x_um`\n"},
      {{{"x_um", "2.0"}}, "", "invalid type: floating point `2.0`, expected an array of length 2\nin `x_um`\n"},
      {{{"x_um", "[\"a\", 1]"}}, "", "invalid type: string \"a\", expected f64\nin `x_um`\n"},
      {{{"step_nm", "\"20\""}}, "", "invalid type: string \"20\", expected f64\nin `step_nm`\n"},
      {{{"step_nm", "3e5"}}, "", "ok"},
      {{{"wavelength_um", "\"a\\\"b\\\\\\n\""}}, "",
       "invalid type: string \"a\\\"b\\\\\\n\", expected f64\nin `wavelength_um`\n"},
      {{{"wavelength_um", "true"}}, "", "invalid type: boolean `true`, expected f64\nin `wavelength_um`\n"},
      {{{"wavelength_um", "1979-05-27"}}, "", "invalid type: string \"1979-05-27\", expected f64\nin `wavelength_um`\n"},
      {{{"layer", "300000.0"}}, "", "invalid type: floating point `300000.0`, expected a string\nin `layer`\n"},
      {{{"layer", "-1e-300"}}, "", "invalid type: floating point `-1e-300`, expected a string\nin `layer`\n"},
      {{{"layer", "{a = 1}"}}, "", "invalid type: map, expected a string\nin `layer`\n"},
      {{{"stack", "1979-05-27"}}, "", "ok"},
      {{{"propagation", "\"x\""}}, "",
       std::string("unknown field `propagation`, expected one of ") + structure_keys + "\n"},
      {{{"Layer", "\"Si\""}}, "", std::string("unknown field `Layer`, expected one of ") + structure_keys + "\n"},
      {{{"stack", ""}, {"layer", ""}}, "", "missing field `stack`\n"},
      {{{"stack", ""}, {"propagation", "1"}}, "",
       std::string("unknown field `propagation`, expected one of ") + structure_keys + "\n"},
      {{{"x_um", "\"a\""}, {"y_um", "\"b\""}}, "", "invalid type: string \"a\", expected an array of length 2\nin `x_um`\n"},
      {{{"z_um", "\"a\""}, {"step_nm", ""}}, "", "invalid type: string \"a\", expected an array of length 2\nin `z_um`\n"},
      {{}, "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\n", "missing field `size_um`\nin `rect`\n"},
      {{}, "[[task.circle]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [1, 1]\n",
       "unknown field `size_um`, expected one of `layer`, `center_um`, `radius_um`\nin `circle`\n"},
      {{},
       "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [1, 1]\n"
       "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0.0]\nsize_um = [1, 1]\n",
       "invalid length 1, expected an array of length 2\nin `rect.center_um`\n"},
      {{}, "[task.rect]\nlayer = \"Si\"\n", "invalid type: map, expected a sequence\nin `rect`\n"},
      {{{"rect", "[[\"core\", [0.0, 0.0]]]"}}, "", "invalid length 2, expected struct RectSpec with 3 elements\nin `rect`\n"},
      {{{"rect", "[[\"core\", [0.0, 0.0], [1.0, 1.0], 4.0]]"}}, "",
       "invalid length 4, expected fewer elements in array\nin `rect`\n"},
      {{{"rect", "[5]"}}, "", "invalid type: integer `5`, expected struct RectSpec\nin `rect`\n"},
      {{{"ring", "[[\"Si\", [0, 0], 1, \"w\"]]"}}, "", "invalid type: string \"w\", expected f64\nin `ring`\n"},
  };
  for (const Case& c : cases) {
    const std::string text = toml_task(c.changes, c.tail);
    // The full text is printed on mismatch so the failing row can be seen.
    EXPECT_EQ(outcome(read_task(text, run::Format::Toml)), c.expected) << text;
  }
}

TEST(RecordReading, ValuesAsWritten) {
  // `core_nm` is written as the integer 300 and must come back as 300.0.
  const auto task = read_task(toml_task({{"core_nm", "300"}, {"stack", "1979-05-27"}},
                                        "[[task.circle]]\nlayer = \"Si\"\ncenter_um = [1, 2.5]\nradius_um = 3\n"
                                        "[[task.rect]]\nlayer = \"BOX\"\ncenter_um = [0, 0]\nsize_um = [2, 0.5]\n"),
                              run::Format::Toml);
  ASSERT_TRUE(task) << task.error().text();
  EXPECT_EQ(task->stack, "1979-05-27");
  EXPECT_EQ(task->core_nm, 300.0);
  // Optional keys left out of the text stay empty instead of taking a default.
  EXPECT_FALSE(task->bottom_oxide_um);
  EXPECT_FALSE(task->z_um);
  EXPECT_EQ(task->step_nm, 20.0);
  EXPECT_EQ(task->x_um, (Window{-1, 1}));
  ASSERT_EQ(task->circle.size(), 1u);
  EXPECT_EQ(task->circle[0].center_um, (Window{1, 2.5}));
  EXPECT_EQ(task->circle[0].radius_um, 3.0);
  ASSERT_EQ(task->rect.size(), 1u);
  EXPECT_EQ(task->rect[0].layer, "BOX");
  // A list key that is absent reads as an empty list.
  EXPECT_TRUE(task->ring.empty());

  // A record given by position; lists at its end may be left out.
  const auto positional = read_task(toml_task({{"rect", "[[\"core\", [0.0, 0.0], [2.0, 0.5]]]"}}), run::Format::Toml);
  // The positional rect gives layer, centre and size in order.
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->rect[0].size_um, (Window{2.0, 0.5}));
  // The 11 elements fill kind through step_nm in field order: 1.0 is core_nm, 2.0 is
  // bottom_oxide_um, the three arrays are x, y and z, 0.5 is side_y_um, and 20.0 is step_nm. The
  // three trailing lists are left out.
  const run::Value short_task(run::Array{"structure", "soi", 1.0, 2.0, 1.55, "Si", run::Array{0.0, 1.0},
                                         run::Array{0.0, 1.0}, run::Array{0.0, 1.0}, 0.5, 20.0});
  const auto by_position = record::read<StructureTask>(short_task);
  ASSERT_TRUE(by_position) << by_position.error().text();
  EXPECT_EQ(by_position->side_y_um, 0.5);
  // Dropping step_nm leaves 10 elements. Only the trailing lists may be missing, so this is
  // refused against the full count of 14.
  run::Array shorter = *short_task.get_if<run::Array>();
  shorter.pop_back();
  EXPECT_EQ(record::read<StructureTask>(run::Value(shorter)).error().text(),
            "invalid length 10, expected struct StructureTask with 14 elements\n");
  // A bare scalar where the record is expected is a type error, and it has no path line.
  EXPECT_EQ(record::read<StructureTask>(run::Value(1.5)).error().text(),
            "invalid type: floating point `1.5`, expected struct StructureTask\n");
}

TEST(RecordReading, SameMessagesInJsonAndYaml) {
  // The head leaves the task object open. Each case supplies the rest and closes it with "}}".
  const std::string json_head =
      R"({"name": "t", "task": {"kind": "structure", "stack": "soi_220", "wavelength_um": 1.55, "layer": "Si", )"
      R"("y_um": [-1, 1], "step_nm": 20, )";
  const std::string yaml_head =
      "name: t\ntask:\n  kind: structure\n  stack: soi_220\n  wavelength_um: 1.55\n  layer: Si\n"
      "  y_um: [-1, 1]\n  step_nm: 20\n";
  struct Case {
    std::string json, yaml, expected;
  };
  // A row with an empty `expected` is a duplicate-key case that runs in JSON only.
  const Case cases[] = {
      {R"("x_um": [0, 10]}})", "  x_um: [0, 10]\n", "ok"},
      {R"("x_um": [0, 5, 10]}})", "  x_um: [0, 5, 10]\n",
       "invalid length 3, expected fewer elements in array\nin `x_um`\n"},
      {R"("x_um": [0, 1], "step_nm": "20"}})", "  x_um: [0, 1]\n  step_nm: \"20\"\n", ""},
      {R"("x_um": [0, 1], "circle": [{"layer": "Si", "center_um": [0, 0], "size_um": [1, 1]}]}})",
       "  x_um: [0, 1]\n  circle:\n    - {layer: Si, center_um: [0, 0], size_um: [1, 1]}\n",
       "unknown field `size_um`, expected one of `layer`, `center_um`, `radius_um`\nin `circle`\n"},
      {R"("x_um": [0, 1], "rect": [["core", [0.0, 0.0]]]}})", "  x_um: [0, 1]\n  rect: [[core, [0.0, 0.0]]]\n",
       "invalid length 2, expected struct RectSpec with 3 elements\nin `rect`\n"},
      {R"("x_um": [0, 1], "rect": {"layer": "Si"}}})", "  x_um: [0, 1]\n  rect: {layer: Si}\n",
       "invalid type: map, expected a sequence\nin `rect`\n"},
  };
  for (const Case& c : cases) {
    const std::string json = json_head + c.json;
    // A key repeated in the task object is refused by the reader rather
    // than letting the last value silently win (that row runs in JSON only).
    const auto from_json = read_task(json, run::Format::Json);
    if (c.expected.empty()) {
      EXPECT_FALSE(from_json) << json;
      continue;
    }
    EXPECT_EQ(outcome(from_json), c.expected) << json;
    EXPECT_EQ(outcome(read_task(yaml_head + c.yaml, run::Format::Yaml)), c.expected) << c.yaml;
  }
}

TEST(RecordReading, WholeNumbersAndOptionalRecords) {
  // Formats a read as "points dimensions inner", with "-" for an empty optional, or returns the
  // error text.
  const auto read = [](run::Table table) {
    auto got = record::read<Counted>(run::Value(std::move(table)));
    if (!got) return got.error().text();
    return std::to_string(got->points) + " " + (got->dimensions ? std::to_string(*got->dimensions) : "-") + " " +
           (got->inner ? got->inner->name : "-");
  };
  // The inner record is accepted positionally from ["a"]. An empty table reports the missing
  // field, while an empty array reports its length.
  const std::pair<run::Table, std::string> cases[] = {
      {{{"points", std::int64_t{11}}}, "11 - -"},
      {{{"points", std::int64_t{0}}, {"dimensions", std::int64_t{255}}}, "0 255 -"},
      {{{"points", 11.0}}, "invalid type: floating point `11.0`, expected usize\nin `points`\n"},
      {{{"points", std::int64_t{-1}}}, "invalid value: integer `-1`, expected usize\nin `points`\n"},
      {{{"points", std::int64_t{1}}, {"dimensions", std::int64_t{256}}},
       "invalid value: integer `256`, expected u8\nin `dimensions`\n"},
      {{{"points", std::int64_t{1}}, {"dimensions", 3.0}}, "invalid type: floating point `3.0`, expected u8\nin `dimensions`\n"},
      {{{"points", std::int64_t{1}}, {"inner", run::Array{"a"}}}, "1 - a"},
      {{{"points", std::int64_t{1}}, {"inner", run::Table{{"x", true}}}},
       "unknown field `x`, expected `name`\nin `inner`\n"},
      {{{"points", std::int64_t{1}}, {"inner", run::Table{}}}, "missing field `name`\nin `inner`\n"},
      {{{"points", std::int64_t{1}}, {"inner", run::Array{}}}, "invalid length 0, expected struct Inner with 1 elements\nin `inner`\n"},
      {{{"points", std::int64_t{1}}, {"inner", std::int64_t{2}}}, "invalid type: integer `2`, expected struct Inner\nin `inner`\n"},
      {{}, "missing field `points`\n"},
  };
  for (const auto& [table, expected] : cases) EXPECT_EQ(read(table), expected);
}

}  // namespace
}  // namespace quarnelite::job
