/*
 * Checks how a modes job is read from its TOML task body, validated, and turned into its working
 * frame. job_of wraps a body under a fixed job header and parses it. outcome then runs that parse,
 * modes_task and validate in turn, and reduces the first failure to a comparable string through
 * reason. The later tests query a read task's axis, window, cut and parameter names, pin a
 * parameter before reading, and check how Frame turns shapes for modes travelling along x.
 */
#include "job/modes_task.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "run/job.hpp"
#include "../support/task_toml.hpp"

namespace quarnelite::job {
namespace {

// A modes job from the [task] body (its sub-tables written without "task.").
Result<run::Job> job_of(const std::string& body) {
  // The header fixes the job's name and its kind as modes, so each body holds only the task's own
  // keys; the text is always parsed as TOML.
  return run::Job::parse_as(testing::under_task("name = \"m\"\n[task]\nkind = \"modes\"\n", body),
                            run::Format::Toml);
}

std::string reason(const error::Error& e) {
  const auto* parse = e.get_if<error::Parse>();
  // A reading fault inside the task comes back as its bare reason, so the tests can compare the
  // reader's own text, trailing newline included.
  if (parse && parse->what == "task") return parse->reason;
  const auto* invalid = e.get_if<error::InvalidValue>();
  // Value faults join the field and the reason with " | ", e.g. a sweep from -1 gives "wavelength
  // | must be positive and finite, got -1 um"; anything else falls back to its debug text.
  return invalid ? invalid->what + " | " + invalid->reason : e.debug();
}

// "ok", or the reading's or the validation's failure.
std::string outcome(const std::string& body) {
  auto job = job_of(body);
  if (!job) return job.error().debug();
  auto task = modes_task(*job);
  // Reading the task into its record can fail before any validation, e.g. on a missing stack
  // field; validate runs only on a task that was read.
  if (!task) return reason(task.error());
  auto ok = task->validate();
  return ok ? "ok" : reason(ok.error());
}

// Just enough for a task to read: stack, wavelength, layer and a 50 nm step, with no window, so
// the default propagation along y still lacks its x_um.
const std::string base = "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nstep_nm = 50\n";
const std::string across = "x_um = [-1, 1]\n";
// One silicon rectangle 0.5 um wide and 10 um long at the origin, for the width sweeps that need a
// rect 0.
const std::string rect = "[[rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [0.5, 10]\n";

TEST(ModesTask, ReadingFaults) {
  EXPECT_EQ(outcome("wavelength_um = 1.55\nlayer = \"Si\"\n"), "missing field `stack`\n");
  // The list names every field the task accepts in the reader's order, so adding or renaming a
  // field changes this expected text.
  EXPECT_EQ(outcome(base + across + "colour = 1\n"),
            "unknown field `colour`, expected one of `kind`, `stack`, `core_nm`, `bottom_oxide_um`, `wavelength_um`, "
            "`layer`, `propagation`, `x_um`, `y_um`, `z_um`, `cut_x_um`, `cut_y_um`, `step_nm`, `modes`, "
            "`modes_above`, `rect`, `circle`, `ring`, `sweep`\n");
  // A fault inside the sweep table gains a trailing "in `sweep`" line naming where it was found.
  EXPECT_EQ(outcome(base + across + "[sweep]\nparameter = \"width\"\nfrom = 1\nto = 2\npoints = 3\nstep = 1\n"),
            "unknown field `step`, expected one of `parameter`, `from`, `to`, `points`, `rect`\nin `sweep`\n");
  // A sweep can also be written as a positional array, which must hold all five of the sweep's
  // fields; four are refused.
  EXPECT_EQ(outcome(base + across + "sweep = [\"wavelength\", 1.5, 1.6, 3]\n"),
            "invalid length 4, expected struct SweepSpec with 5 elements\nin `sweep`\n");
  // Five elements fill the sweep in the table's field order, so the last is the rect index, which
  // validation doesn't check for a wavelength sweep.
  EXPECT_EQ(outcome(base + across + "sweep = [\"wavelength\", 1.5, 1.6, 3, 0]\n"), "ok");
}

// Validation's checks, in their order: each case fails at its own check.
TEST(ModesTask, ValidationInOrder) {
  // Where a case holds two faults, the one reported shows the order: modes = 51 beside a bad
  // propagation reports the count, while modes = 0 beside it reports the propagation, so the upper
  // bound on modes is checked first and the lower bound later. modes_above takes even 5e-324 but
  // not 0 or inf. The 40000 cells are 2000 um at 50 nm a step.
  const std::pair<std::string, std::string> cases[] = {
      {base + across, "ok"},
      {base + across + "modes = 50\n", "ok"},
      {base + across + "modes = 51\npropagation = \"X\"\n",
       "modes must be at most 50, got 51: the solve's time and memory grow with the modes asked for, and a guide has "
       "a few"},
      {base + across + "modes = 0\npropagation = \"X\"\n", "unknown propagation \"X\": x or y"},
      {base, "a modes job along y needs x_um, its window across the guide"},
      {base + "propagation = \"x\"\n", "a modes job along x needs y_um, its window across the guide"},
      {base + across + "y_um = [-1, 1]\n",
       "y_um is for a modes job along x; this one's modes travel along y (propagation = \"y\")"},
      {base + "propagation = \"x\"\ny_um = [-1, 1]\ncut_y_um = 1\n",
       "cut_y_um is for a modes job along y; this one's modes travel along x (propagation = \"x\")"},
      {base + "x_um = [1, -1]\n", "x_um must go from a smaller to a larger number, got [1, -1]"},
      {base + across + "z_um = [1, 1]\n", "z_um must go from a smaller to a larger number, got [1, 1]"},
      {base + across + "cut_y_um = nan\n", "cut_y_um must be a number, got NaN"},
      {base + across + "modes = 0\n", "modes must be at least 1, got 0"},
      {base + across + "modes = 3\nmodes_above = 1.5\n",
       "modes = 3 and modes_above = 1.5 are two ways to choose the modes: give a count or a threshold, not both"},
      {base + across + "modes_above = 0\n", "modes_above must be a positive effective index, got 0"},
      {base + across + "modes_above = inf\n", "modes_above must be a positive effective index, got inf"},
      {base + across + "modes_above = 5e-324\n", "ok"},
      {"stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nstep_nm = 0\n" + across,
       "step_nm must be positive, got 0"},
      {base + "x_um = [-1000, 1000]\n", "x_um at a step of 50 nm is 40000 cells, more than 10000: take a larger step_nm or a smaller window"},
      {base + across + "[sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 1\n",
       "a sweep needs from, to and at least 2 points"},
      {base + across + "[sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 100000000\n",
       "a sweep of 100000000 points is more than 1000000: take fewer points"},
      {base + across + "[sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 3\nrect = 7\n", "ok"},
      {base + across + "[sweep]\nparameter = \"wavelength\"\nfrom = -1\nto = 1.6\npoints = 3\n",
       "wavelength | must be positive and finite, got -1 um"},
      {base + across + "[sweep]\nparameter = \"width\"\nfrom = 0.4\nto = 0.6\npoints = 3\n",
       "the width sweep's rect 0 isn't there: rect counts from 0, so it is rectangle 1 of the job's 0"},
      {base + across + rect + rect + "[sweep]\nparameter = \"width\"\nfrom = 0.4\nto = 0.6\npoints = 3\nrect = 2\n",
       "the width sweep's rect 2 isn't there: rect counts from 0, so it is rectangle 3 of the job's 2"},
      {base + across + rect + "[sweep]\nparameter = \"width\"\nfrom = 0\nto = 0.5\npoints = 3\n",
       "a width sweep's widths must be positive, got 0 to 0.5"},
      {base + across + rect + "[sweep]\nparameter = \"width\"\nfrom = 0.4\nto = 0.5\npoints = 3\n", "ok"},
      {base + across + "[parameters]\nw = \"0.5 um\"\n[sweep]\nparameter = \"w\"\nfrom = 0.4\nto = 0.5\npoints = 3\n",
       "ok"},
      {base + across +
           "[parameters]\nw = \"0.5 um\"\n[sweep]\nparameter = \"w\"\nfrom = 0.4\nto = 0.5\npoints = 3\nrect = 0\n",
       "the sweep of the parameter \"w\" takes no rect: rect is for a width sweep"},
      {base + across + "[sweep]\nparameter = \"w\"\nfrom = 0.4\nto = 0.5\npoints = 3\n",
       "unknown sweep parameter \"w\": wavelength, width or a parameter of [task.parameters]"},
      {base + across + "[sweep]\nparameter = \"Wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 3\n",
       "unknown sweep parameter \"Wavelength\": wavelength, width or a parameter of [task.parameters]"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(outcome(body), expected) << body;
}

TEST(ModesTask, AxisWindowCutAndParameterNames) {
  // A bare body travels along y across x_um, with the cut at 0 and no parameters.
  auto plain = modes_task(job_of(base + across).value()).value();
  EXPECT_EQ(plain.along().value(), Axis::Y);
  EXPECT_EQ(plain.cut().value(), 0.0);
  EXPECT_TRUE(plain.parameter_names.empty());
  auto along_x = modes_task(job_of(base + "propagation = \"x\"\ny_um = [-2, 3]\ncut_x_um = 5\n"
                                           "[parameters]\nw = \"0.5 um\"\nb = 2\n")
                                    .value())
                     .value();
  EXPECT_EQ(along_x.along().value(), Axis::X);
  EXPECT_EQ(along_x.across().value(), (Window{-2, 3}));
  EXPECT_EQ(along_x.cut().value(), 5.0);
  // Parameter names come out sorted, b before w, although the table gives w first.
  EXPECT_EQ(along_x.parameter_names, (std::vector<std::string>{"b", "w"}));
  // Blanking propagation on a copy makes across and cut fail with the same message validation
  // gives for an unknown propagation, since neither can pick an axis.
  ModesTask bad = plain;
  bad.propagation = "";
  EXPECT_EQ(reason(bad.across().error()), "unknown propagation \"\": x or y");
  EXPECT_EQ(reason(bad.cut().error()), "unknown propagation \"\": x or y");
}

TEST(ModesTask, PinnedParameterIsRead) {
  auto job = job_of(base + across + "[parameters]\nw = \"0.5 um\"\n[[rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\n"
                                     "size = [\"w\", \"10 um\"]\n")
                 .value();
  EXPECT_EQ(modes_task(job).value().rect.at(0).size_um[0], 0.5);
  // The pin replaces w's table value before the rect's size is read: 0.5 um from the table, 0.75
  // um when pinned.
  EXPECT_EQ(modes_task(job, params::Pin{"w", 0.75}).value().rect.at(0).size_um[0], 0.75);
}

TEST(ModesTask, FrameTurnsAQuarter) {
  const RectSpec rects[] = {{"Si", {1, 2}, {3, 4}}, {"Si", {0, 0}, {1, 1}}};
  const CircleSpec circles[] = {{"Si", {1, 2}, 0.5}};
  const RingSpec rings[] = {{"Si", {1, 2}, 3, 0.2}};
  // Along x the frame maps each point (x, y) to (y, -x): the centre (1, 2) becomes (2, -1), a size
  // (3, 4) swaps to (4, 3), radii and widths stay, and the cut at 5 becomes -5.
  const Frame x = Frame::make(Axis::X, rects, circles, rings, 5);
  EXPECT_EQ(x.rect[0].center_um, (Window{2, -1}));
  EXPECT_EQ(x.rect[0].size_um, (Window{4, 3}));
  EXPECT_EQ(x.rect[1].center_um[0], 0.0);
  EXPECT_EQ(x.circle[0].center_um, (Window{2, -1}));
  EXPECT_EQ(x.circle[0].radius_um, 0.5);
  EXPECT_EQ(x.ring[0].center_um, (Window{2, -1}));
  EXPECT_EQ(x.ring[0].width_um, 0.2);
  EXPECT_EQ(x.cut_um, -5.0);
  // Along y the frame leaves the shapes and the cut as given.
  const Frame y = Frame::make(Axis::Y, rects, circles, rings, 5);
  EXPECT_EQ(y.rect[0].center_um, (Window{1, 2}));
  EXPECT_EQ(y.rect[0].size_um, (Window{3, 4}));
  EXPECT_EQ(y.cut_um, 5.0);
}

}  // namespace
}  // namespace quarnelite::job
