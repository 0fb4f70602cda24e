/*
 * Checks how a task table's parameters and unit-bearing fields are resolved into plain numbers
 * before the task is read. task_of parses a body under a fixed job header and hands back its task
 * table; resolved runs resolve on it, with an optional pin, and shows either the result as compact
 * JSON or the task error's reason. The tests cover field rewriting, pins, parameter names, the
 * text form of values, the cap on parameter count, and params::task, which resolves and then reads
 * a record.
 */
#include "job/params.hpp"

#include <gtest/gtest.h>

#include "job/structure_task.hpp"
#include "run/job.hpp"
#include "../support/task_toml.hpp"

namespace quarnelite::job::params {
namespace {

// Table headers in `toml` are written relative to [task]: [[rect]] stands
// for [[task.rect]].
run::Table task_of(const std::string& toml) {
  const std::string text = testing::under_task("name = \"t\"\n[task]\n", toml);
  auto job = run::Job::parse_as(text, run::Format::Toml);
  // A body that doesn't parse fails the test here and yields an empty table, so the remaining
  // cases still run.
  EXPECT_TRUE(job) << job.error().message();
  return job ? job->task : run::Table{};
}

// The resolved table as compact JSON (floats with a point, integers
// without), or the task error's message after "can't read task: ".
std::string resolved(const std::string& toml, std::optional<Pin> pin = std::nullopt) {
  auto table = resolve(task_of(toml), pin);
  if (!table) {
    const auto* parse = table.error().get_if<error::Parse>();
    // Task read errors show as their bare reason, anything else as its debug text.
    return parse && parse->what == "task" ? parse->reason : table.error().debug();
  }
  return run::to_json(run::Value(*table));
}

// A field written with a unit is converted to micrometres and stored under its _um key: radius =
// "500 nm" becomes radius_um 0.5, and with w = "500 nm", "2*w" becomes 1.0. A bare number is
// refused where a length is needed, while a _um key keeps the integer 5 as it is. The names width
// and wavelength are kept for sweeps, and mutual references are reported with their cycle.
TEST(TaskParameters, ResolvedTablesAndMessages) {
  // For sweep ends, a length parameter reads "400 nm" and 0.4 alike as 0.4, wavelength reads "1500
  // nm" as 1.5, an undeclared name q turns "180 deg" into pi, and an angle parameter takes a bare
  // "2" as 2. A rect given as one table rather than an array, and a sweep whose parameter isn't a
  // string, pass through untouched.
  const std::pair<std::string, std::string> cases[] = {
      // No parameters: units still work, and K is replaced by K_um.
      {"[[circle]]\nradius = \"500 nm\"\n", R"({"circle":[{"radius_um":0.5}]})"},
      {"parameters = \"w\"\n", "[task.parameters] must be a table: name = \"expression\""},
      {"[parameters]\nw = 0.5\n[[rect]]\nsize = [\"w\", \"1 um\"]\n",
       "[[task.rect]] #1, size: value 1: needs a length, got a number: give its unit (\"w um\" or \"w nm\"), or use "
       "the _um key"},
      {"[parameters]\nw = \"500 nm\"\n[[rect]]\nsize = [\"w\", \"2*w\"]\n", R"({"rect":[{"size_um":[0.5,1.0]}]})"},
      {"[parameters]\na = true\nwidth = \"1 um\"\n",
       "[task.parameters] a: must be an expression in a string, e.g. \"500 nm\", or a number, got true"},
      {"[parameters]\nwidth = \"1 um\"\n",
       "[task.parameters] width: \"width\" is a sweep's own (the job's wavelength, or a rectangle's width): give the "
       "parameter another name"},
      {"[parameters]\nwavelength = 1\n",
       "[task.parameters] wavelength: \"wavelength\" is a sweep's own (the job's wavelength, or a rectangle's "
       "width): give the parameter another name"},
      {"[parameters]\na = [1, 2]\n",
       "[task.parameters] a: must be an expression in a string, e.g. \"500 nm\", or a number, got [1, 2]"},
      // Numbers past the plain range show with an exponent, and read back.
      {"[parameters]\na = [1e300, 2.5, 2.0]\n",
       "[task.parameters] a: must be an expression in a string, e.g. \"500 nm\", or a number, got [1e300, 2.5, 2.0]"},
      {"[[circle]]\nradius = -1e-300\n",
       "[[task.circle]] #1, radius: needs a length, got a number: give its unit (\"-1e-300 um\" or \"-1e-300 nm\"), or "
       "use the _um key"},
      {"[parameters]\na = \"b\"\nb = \"a\"\n", "[task.parameters]: the parameters a and b use each other in a cycle: a -> b -> a"},
      {"[parameters]\na = \"1 +\"\n", "[task.parameters] a: column 4: expected a number, a name or \"(\", found the end"},
      {"[[circle]]\nradius = 5\n",
       "[[task.circle]] #1, radius: needs a length, got a number: give its unit (\"5 um\" or \"5 nm\"), or use the "
       "_um key"},
      {"[[circle]]\nradius_um = 5\n", R"({"circle":[{"radius_um":5}]})"},
      {"[[rect]]\ncenter = \"0 um\"\n", "[[task.rect]] #1, center: needs a list of 2 values"},
      {"[[rect]]\ncenter = [\"0 um\", \"1 um\", \"2 um\"]\n", "[[task.rect]] #1, center: needs a list of 2 values"},
      {"[[circle]]\nradius = [\"1 um\"]\n", "[[task.circle]] #1, radius: needs one value, not a list"},
      {"[[circle]]\nradius = \"1 um\"\nradius_um = 1\n", "[[task.circle]] #1, radius: give radius or radius_um, not both"},
      {"[[ring]]\nwidth = true\n", "[[task.ring]] #1, width: must be an expression or a number, got true"},
      {"[[ring]]\nwidth = \"1 um^2\"\n", "[[task.ring]] #1, width: needs a length, got an area"},
      {"[parameters]\nw = 1\n[[circle]]\nradius_um = 0.5\ncenter_um = [0, \"w\"]\n[[ring]]\nradius_um = \"w/2\"\n"
       "center_um = [1, 2]\n",
       R"({"circle":[{"center_um":[0,1.0],"radius_um":0.5}],"ring":[{"center_um":[1,2],"radius_um":0.5}]})"},
      {"[[rect]]\ncenter = [\"x\", \"0 um\"]\n",
       "[[task.rect]] #1, center: value 1: x is a coordinate, which this field has no value of"},
      {"rect = [5, {center = [\"t\", \"0 um\"]}]\n",
       "[[task.rect]] #2, center: value 1: t is a coordinate, which this field has no value of"},
      {"rect = {center = \"oops\"}\n", R"({"rect":{"center":"oops"}})"},
      // Sweep ends.
      {"[parameters]\nw = \"1 um\"\n[sweep]\nparameter = \"w\"\nfrom = \"400 nm\"\nto = 0.4\n",
       R"({"sweep":{"from":0.4,"parameter":"w","to":0.4}})"},
      {"[parameters]\nw = \"1 um\"\n[sweep]\nparameter = \"w\"\nfrom = \"0.4\"\n",
       R"({"sweep":{"from":0.4,"parameter":"w"}})"},
      {"[parameters]\nw = \"1 um\"\n[sweep]\nparameter = \"w\"\nfrom = \"10 deg\"\n",
       "[task.sweep] from: needs a length, got an angle"},
      {"[parameters]\nw = \"1 um\"\n[sweep]\nparameter = \"w\"\nto = \"2 um^2\"\n",
       "[task.sweep] to: needs a length, got an area"},
      {"[sweep]\nparameter = \"wavelength\"\nfrom = \"1.5\"\nto = \"1500 nm\"\n",
       R"({"sweep":{"from":1.5,"parameter":"wavelength","to":1.5}})"},
      {"[sweep]\nparameter = \"wavelength\"\nfrom = \"1 um^2\"\n", "[task.sweep] from: needs a length, got an area"},
      {"[sweep]\nparameter = \"q\"\nfrom = \"180 deg\"\n", R"({"sweep":{"from":3.141592653589793,"parameter":"q"}})"},
      {"[parameters]\ntheta = \"10 deg\"\n[sweep]\nparameter = \"theta\"\nfrom = \"2 um\"\n",
       "[task.sweep] from: needs an angle, got a length"},
      {"[parameters]\ntheta = \"10 deg\"\n[sweep]\nparameter = \"theta\"\nfrom = \"2\"\n",
       R"({"sweep":{"from":2.0,"parameter":"theta"}})"},
      {"[sweep]\nparameter = 3\nfrom = \"x\"\n", R"({"sweep":{"from":"x","parameter":3}})"},
  };
  for (const auto& [toml, expected] : cases) EXPECT_EQ(resolved(toml), expected) << toml;
}

TEST(TaskParameters, Pins) {
  // a divides by w - 0.3 um, so pinning w at 0.3 makes it fail even though no field uses a.
  const std::string task = "[parameters]\nw = \"0.5 um\"\na = \"1/(w - 0.3 um)\"\n[[circle]]\nradius = \"w\"\n";
  // A pin at 0.25 replaces w's own 0.5 um in the circle's radius.
  EXPECT_EQ(resolved(task, Pin{"w", 0.25}), R"({"circle":[{"radius_um":0.25}]})");
  EXPECT_EQ(resolved(task, Pin{"w", 0.3}), "[task.parameters] a, at the sweep's 0.3: column 2: division by zero");
  // Pinning a name that isn't among the parameters is an error, not ignored.
  EXPECT_EQ(resolved(task, Pin{"v", 1}), "[task.parameters] v, at the sweep's 1: isn't a parameter");
  // The table itself is never changed.
  const run::Table table = task_of(task);
  ASSERT_TRUE(resolve(table));
  EXPECT_TRUE(table.contains("parameters"));
}

TEST(TaskParameters, NamesTextsAndTheCap) {
  // Names come sorted; a parameters value that isn't a table, or none at all, gives no names.
  EXPECT_EQ(names(task_of("[parameters]\nb = 1\na = 2\n")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(names(task_of("parameters = \"w\"\n")).empty());
  EXPECT_TRUE(names(task_of("")).empty());

  // text gives a value's expression form: strings as they are, integers and floats in plain
  // decimal with no exponent or trailing .0, so 1.0 is "1" and 1e-7 is "0.0000001"; booleans and
  // arrays have none.
  const std::pair<run::Value, std::optional<std::string>> texts[] = {
      {run::Value(std::string("2*w")), "2*w"}, {run::Value(std::int64_t{-12}), "-12"},
      {run::Value(0.5), "0.5"},               {run::Value(1.0), "1"},
      {run::Value(1e-7), "0.0000001"},        {run::Value(true), std::nullopt},
      {run::Value(run::Array{}), std::nullopt}};
  for (const auto& [value, expected] : texts) EXPECT_EQ(text(value), expected) << run::to_json(value);

  run::Table many;
  run::Table parameters;
  // k runs from 0 to max_parameters inclusive, one more than the cap, so 10001 parameters trip it.
  for (int k = 0; k <= static_cast<int>(max_parameters); ++k) parameters.emplace("p" + std::to_string(k), std::int64_t{k});
  many.emplace("parameters", std::move(parameters));
  const auto refused = resolve(many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "can't read task: [task.parameters] holds 10001 parameters, more than 10000: the largest task takes 10000");
}

TEST(TaskParameters, RecordReadingAfterResolving) {
  // A complete structure task, so each case below adds only the part under test.
  const std::string base =
      "kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\n"
      "y_um = [-1, 1]\nstep_nm = 20\n";
  // [task.parameters] never reaches the reader.
  const auto task = params::task<StructureTask>(task_of(base + "[parameters]\nr = \"300 nm\"\n[[circle]]\n"
                                                                 "layer = \"Si\"\ncenter = [\"0 um\", \"r\"]\nradius = \"r\"\n"));
  ASSERT_TRUE(task) << task.error().message();
  // r = 300 nm resolves to 0.3 um for both the radius and the centre's y.
  EXPECT_EQ(task->circle.at(0).radius_um, 0.3);
  EXPECT_EQ(task->circle.at(0).center_um, (Window{0, 0.3}));

  const auto missing = params::task<StructureTask>(task_of("kind = \"structure\"\n"));
  ASSERT_FALSE(missing);
  // Reader faults come wrapped the same way as resolving faults, through task_error.
  EXPECT_EQ(missing.error(), task_error("missing field `stack`\n"));
  // size resolves to size_um, yet the rect still lacks center_um, which the reader reports with
  // the table it was in.
  const auto unknown = params::task<StructureTask>(task_of(base + "[[rect]]\nlayer = \"Si\"\nsize = [\"1 um\", \"1 um\"]\n"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), task_error("missing field `center_um`\nin `rect`\n"));
  // A parameters value that isn't a table fails during resolving, so the reader's verdict on zoom
  // is never reached.
  const auto resolving = params::task<StructureTask>(task_of(base + "parameters = 1\nzoom = 2\n"));
  ASSERT_FALSE(resolving);
  EXPECT_EQ(resolving.error(), task_error("[task.parameters] must be a table: name = \"expression\""));
}

}  // namespace
}  // namespace quarnelite::job::params
