/*
 * Tests the structure job. It covers choosing a named layer stack, drawing rectangles, circles and
 * rings onto it, choosing the vertical window, validating a StructureTask, building its scene, and
 * running the whole job into an in-memory run. A full run writes a scene event, then one
 * permittivity event for the top view and one for the side view. The tests check which events
 * remain when a stop is requested at each poll, and that views too large for the memory budget are
 * refused before any event. Results are compared as strings: "ok" or the error's reason text.
 */
#include "job/structure.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "../support/error_reason.hpp"
#include "job/dispatch/dispatch.hpp"
#include "pool/memory.hpp"

namespace quarnelite::job {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

std::string outcome(const Status& status) { return status ? "ok" : testing::reason(status.error()); }
template <typename T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : testing::reason(result.error());
}

// A 50 nm step over 2 um windows gives 40 cells along x and along y.
StructureTask valid_task() {
  StructureTask task;
  task.kind = "structure";
  task.stack = "soi_220";
  task.wavelength_um = 1.55;
  task.layer = "Si";
  task.x_um = {-1, 1};
  task.y_um = {-1, 1};
  task.step_nm = 50;
  return task;
}

TEST(StructureJob, NamedStacks) {
  // Thicknesses passed with soi_220 do not change the fixed preset. For soi and nitride, core_nm
  // is turned into micrometres, so 300 becomes 0.3.
  EXPECT_EQ(named_stack("soi_220", 300.0, 1.0).value(), stack::LayerStack::soi_220());
  EXPECT_EQ(named_stack("soi", 300.0, 1.0).value(), stack::LayerStack::soi(0.3, 1.0).value());
  EXPECT_EQ(named_stack("nitride", 400.0, 2.0).value(), stack::LayerStack::nitride(0.4, 2.0).value());
  // Both thicknesses are required for soi and nitride. Stack names are case-sensitive.
  const std::pair<Result<stack::LayerStack>, std::string> refused[] = {
      {named_stack("soi", 300.0, std::nullopt), "Parse { what: \"task\", reason: \"stack \\\"soi\\\" needs core_nm and bottom_oxide_um\" }"},
      {named_stack("nitride", std::nullopt, 2.0), "Parse { what: \"task\", reason: \"stack \\\"nitride\\\" needs core_nm and bottom_oxide_um\" }"},
      {named_stack("SOI", 1.0, 1.0), "Parse { what: \"task\", reason: \"unknown stack \\\"SOI\\\": soi_220, soi or nitride\" }"},
  };
  for (const auto& [stack, expected] : refused) EXPECT_EQ(outcome(stack), expected);
  EXPECT_FALSE(named_stack("soi", -1.0, 1.0));  // the preset refuses the thickness
}

TEST(StructureJob, DrawTestsEachItem) {
  const auto soi = [] { return stack::LayerStack::soi_220(); };
  // A zero size, a NaN centre, an infinite radius and a ring width of at least twice the radius
  // are each refused. The message shows the sizes, not the centre.
  const std::pair<Result<stack::Structure>, std::string> cases[] = {
      {draw(soi(), std::vector<RectSpec>{{"Si", {0, 0}, {0, 1}}}, {}, {}),
       "rectangle | needs a finite centre and a positive size, got 0 um x 1 um"},
      {draw(soi(), std::vector<RectSpec>{{"Si", {nan, 0}, {1, 1}}}, {}, {}),
       "rectangle | needs a finite centre and a positive size, got 1 um x 1 um"},
      {draw(soi(), {}, std::vector<CircleSpec>{{"Si", {0, 0}, inf}}, {}),
       "circle | needs a finite centre and a positive radius, got inf um"},
      {draw(soi(), {}, {}, std::vector<RingSpec>{{"Si", {0, 0}, 1, 3}}),
       "ring | needs a finite centre and 0 < width < 2 radius, got radius 1 um and width 3 um"},
      {draw(soi(), {}, {}, std::vector<RingSpec>{{"Si", {0, 0}, 1, 2}}),
       "ring | needs a finite centre and 0 < width < 2 radius, got radius 1 um and width 2 um"},
      {draw(soi(), std::vector<RectSpec>{{"core", {0, 0}, {1, 1}}}, {}, {}),
       "structure | the stack has no layer core"},
      // Rectangles are drawn (and fail) before circles.
      {draw(soi(), std::vector<RectSpec>{{"Si", {0, 0}, {-1, 1}}}, std::vector<CircleSpec>{{"Si", {0, 0}, -1}}, {}),
       "rectangle | needs a finite centre and a positive size, got -1 um x 1 um"},
  };
  for (const auto& [structure, expected] : cases) EXPECT_EQ(outcome(structure), expected);

  // A width of 1.999 just under twice the radius of 1 is accepted.
  auto drawn = draw(soi(), std::vector<RectSpec>{{"Si", {0, 0}, {2, 1}}, {"Si", {3, 0}, {1, 1}}},
                    std::vector<CircleSpec>{{"BOX", {0, 0}, 1}}, std::vector<RingSpec>{{"Si", {0, 0}, 1, 1.999}});
  ASSERT_TRUE(drawn);
  // Shapes are grouped per stack layer: index 1 holds Si and index 0 holds BOX. Within Si they
  // keep drawing order, rectangles before the ring.
  const auto& si = drawn->shapes()[1];
  ASSERT_EQ(si.size(), 3u);
  EXPECT_EQ(si[0], geometry::Shape(geometry::Shape::Rectangle{{2, 1}, {0, 0}}));
  EXPECT_EQ(si[1], geometry::Shape(geometry::Shape::Rectangle{{1, 1}, {3, 0}}));
  const auto& ring = std::get<geometry::Shape::Ring>(si[2].kind());
  EXPECT_EQ(ring.inner, 1 - 1.999 / 2);  // 0.0005 up to the rounding of 1.999
  // The outer radius is radius + width / 2, and the inner radius is radius - width / 2.
  EXPECT_EQ(ring.outer, 1 + 1.999 / 2);
  EXPECT_EQ(drawn->shapes()[0].size(), 1u);
}

TEST(StructureJob, VerticalWindows) {
  const stack::Structure soi(stack::LayerStack::soi_220());
  // With no z_um given, the window runs from 1 um below the layer to 1 um above it. Si spans 2 to
  // 2.22 um, so the window is 1 to 3.22.
  const auto z = window_z(std::nullopt, "Si", soi, 20);
  ASSERT_TRUE(z);
  EXPECT_DOUBLE_EQ((*z)[0], 1);
  EXPECT_DOUBLE_EQ((*z)[1], 3.22);
  // A given window is returned unchanged, even reversed and with an unknown layer, which is never
  // looked up here.
  EXPECT_EQ(window_z(Window{5, 4}, "nope", soi, 20).value(), (Window{5, 4}));
  EXPECT_EQ(outcome(window_z(std::nullopt, "nope", soi, 20)),
            "Parse { what: \"task\", reason: \"the stack has no layer nope\" }");
  // The BOX window is 4 um high, and 4 um at a 0.1 nm step is 40000 cells, over the 10000 limit.
  EXPECT_EQ(outcome(window_z(std::nullopt, "BOX", soi, 0.1)),
            "Parse { what: \"task\", reason: \"the height, 1 um below and above the layer as z_um isn't given, at a "
            "step of 0.1 nm is 40000 cells, more than 10000: take a larger step_nm or a smaller window\" }");
}

TEST(StructureJob, Validation) {
  const auto validated = [](auto change) {
    StructureTask task = valid_task();
    change(task);
    return outcome(task.validate());
  };
  // Builds the expected reason text for a task error from its message.
  const auto task_error = [](const std::string& message) {
    return testing::reason(job::task_error(message));
  };
  EXPECT_EQ(validated([](StructureTask&) {}), "ok");
  EXPECT_EQ(validated([](StructureTask& t) { t.x_um = {1, 1}; }),
            task_error("x_um must go from a smaller to a larger number, got [1, 1]"));
  // The window check comes before the side_y_um check, so the NaN is reported and the infinite
  // side_y_um is not.
  EXPECT_EQ(validated([](StructureTask& t) { t.z_um = Window{0, nan}; t.side_y_um = inf; }),
            task_error("z_um must go from a smaller to a larger number, got [0, NaN]"));
  EXPECT_EQ(validated([](StructureTask& t) { t.side_y_um = inf; }), task_error("side_y_um must be a number, got inf"));
  // side_y_um defaults to 0, which lies outside [1, 2].
  EXPECT_EQ(validated([](StructureTask& t) { t.y_um = {1, 2}; }),
            task_error("the side view's cut, side_y_um = 0 by default, is outside y_um [1, 2]: give a side_y_um inside it"));
  EXPECT_EQ(validated([](StructureTask& t) { t.y_um = {1, 2}; t.side_y_um = 2.5; }),
            task_error("the side view's cut, side_y_um = 2.5, is outside y_um [1, 2]: give a side_y_um inside it"));
  // The upper end of y_um is accepted, so the range is inclusive.
  EXPECT_EQ(validated([](StructureTask& t) { t.y_um = {1, 2}; t.side_y_um = 2; }), "ok");
  EXPECT_EQ(validated([](StructureTask& t) { t.step_nm = 0; }), task_error("step_nm must be positive, got 0"));
  // 2 um at a 0.1 nm step is 20000 cells.
  EXPECT_EQ(validated([](StructureTask& t) { t.step_nm = 0.1; }),
            task_error("x_um at a step of 0.1 nm is 20000 cells, more than 10000: take a larger step_nm or a smaller window"));
  // 0.05 um at a 50 nm step is one cell.
  EXPECT_EQ(validated([](StructureTask& t) { t.z_um = Window{0, 0.05}; }),
            task_error("z_um is 0.05 um across, less than 2 cells at a step of 50 nm: take a smaller step_nm or a larger window"));
}

TEST(StructureJob, SceneAndItsFailures) {
  StructureTask task = valid_task();
  task.rect = {{"Si", {0, 0}, {0.5, 0.5}}};
  auto structure = task.structure();
  ASSERT_TRUE(structure);
  const auto scene = structure_scene(task, *structure);
  ASSERT_TRUE(scene) << scene.error().message();
  // With no z_um, the scene gets the default window from window_z.
  EXPECT_EQ(scene->z_um, (Window{1, 3.22}));
  // There are two layers, BOX and then Si, and Si spans 2 to 2.22 um.
  ASSERT_EQ(scene->layers.size(), 2u);
  EXPECT_EQ(scene->layers[1].name, "Si");
  EXPECT_DOUBLE_EQ(scene->layers[1].z_um[0], 2);
  EXPECT_DOUBLE_EQ(scene->layers[1].z_um[1], 2.22);
  EXPECT_EQ(scene->layers[1].material.material, structure->stack().layers()[1].material.name());
  EXPECT_EQ(scene->shapes.size(), 1u);

  task.wavelength_um = -1;
  // The wavelength is checked only when the scene is built, not by the structure drawn earlier.
  EXPECT_EQ(outcome(structure_scene(task, *structure)), "wavelength | must be positive and finite, got -1 um");
  task.wavelength_um = 100;  // beyond silicon's range, met first (in the first layer or the substrate)
  const auto outside = structure_scene(task, *structure);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().is<error::OutsideValidity>());
}

// The events of a structure job run into memory.
std::vector<std::string> run_structure(const std::string& task_toml, const run::Stop& stop, Status* status) {
  // The task text is placed under a fixed job name and [task] header.
  auto job = run::Job::parse_as("name = \"s\"\n[task]\n" + task_toml, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  run::Run run = run::Run::memory();
  *status = structure(*job, run, stop);
  std::vector<std::string> tags;
  // Each event is reduced to the text before its first comma, such as {"type":"scene".
  for (const std::string& line : run.lines()) tags.push_back(line.substr(0, line.find(',')));
  return tags;
}

TEST(StructureJob, EventsAndAMissingLayer) {
  const std::string task =
      "kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\n"
      "y_um = [-1, 1]\nstep_nm = 50\n";
  Status status;
  // A full run writes the scene and then a permittivity event for each of the two views.
  const std::vector<std::string> all{R"({"type":"scene")", R"({"type":"permittivity")", R"({"type":"permittivity")"};
  EXPECT_EQ(run_structure(task, run::Stop::make(std::nullopt), &status), all);
  EXPECT_TRUE(status);

  // With z_um given, a missing layer is met by the top view, after the scene.
  const std::string missing_layer =
      "kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"core\"\nx_um = [-1, 1]\n"
      "y_um = [-1, 1]\nz_um = [0, 3]\nstep_nm = 50\n";
  // Only the scene is written before the top view fails.
  EXPECT_EQ(run_structure(missing_layer, run::Stop::make(std::nullopt), &status),
            std::vector<std::string>(all.begin(), all.begin() + 1));
  ASSERT_FALSE(status);
  // The failure is reported from the raster stage, not as a task error.
  EXPECT_EQ(testing::reason(status.error()), "raster | the stack has no layer core");
}

// The job polls its stop once per row while a view is sampled and once per
// row while its event is written, and once between the views. A stop at any
// of those polls ends the job there, with success: the view being made is
// not recorded, the events before it are, and the stop is not polled again.
TEST(StructureJob, AStopAtAnyPollOfTheViewsEndsTheJobThere) {
  // Top view 40 x 40 cells; side view 40 x 44 (z from 1 to 3.22 um).
  const std::string task =
      "kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\n"
      "y_um = [-1, 1]\nstep_nm = 50\n[[task.ring]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nradius_um = 0.6\n"
      "width_um = 0.3\n";
  auto job = run::Job::parse_as("name = \"s\"\n[task]\n" + task, run::Format::Toml);
  ASSERT_TRUE(job) << job.error().message();
  // Runs the job, requesting the stop at poll `at` (0: never); the lines and the polls made.
  const auto run_stopped_at = [&](std::size_t at) {
    run::Run run = run::Run::memory();
    // `counted` is a copy of `stop`. Requesting on `stop` must end `counted`'s polls, so copies
    // share the request.
    const run::Stop stop = run::Stop::make(std::nullopt);
    std::size_t polls = 0;
    run::Stop counted = stop;
    counted.set_on_poll([&] {
      // Poll numbers start at 1, and an `at` of 0 never matches, so the run goes to the end.
      if (++polls == at) stop.request();
    });
    const Status status = structure(*job, run, counted);
    EXPECT_TRUE(status) << status.error().message();
    return std::pair(run.lines(), polls);
  };
  const auto [all, all_polls] = run_stopped_at(0);
  ASSERT_EQ(all.size(), 3u);

  struct Stage {
    const char* what;
    std::size_t polls;
    std::size_t lines_kept;  // the scene, then the top view
  };
  // The polls come in order: 40 rows of the top view sampled, 40 written, 1 between the views,
  // then 44 rows of the side view sampled and 44 written, 169 in all.
  const Stage stages[] = {{"top view sampled", 40, 1},
                          {"top view written", 40, 1},
                          {"between the views", 1, 2},
                          {"side view sampled", 44, 2},
                          {"side view written", 44, 2}};
  std::size_t at = 0;
  for (const Stage& stage : stages) {
    for (std::size_t k = 0; k < stage.polls; ++k) {
      ++at;
      SCOPED_TRACE(std::string(stage.what) + ", poll " + std::to_string(at));
      const auto [lines, polls] = run_stopped_at(at);
      // The poll count equals `at`, so the stop is never polled again after the request.
      EXPECT_EQ(polls, at);
      EXPECT_EQ(lines, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(stage.lines_kept)));
    }
  }
  // The unstopped run makes exactly the 169 polls walked through above.
  EXPECT_EQ(all_polls, at);
}

// The views of a 10000 x 10000 window are a 1e8-value line each: refused
// before any event (and by the check) when the memory can't hold them.
TEST(StructureJob, ViewsBeyondTheMemoryAreRefusedBeforeWork) {
  // 500 um at a 50 nm step is 10000 cells along each axis.
  const std::string big =
      "kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-250, 250]\n"
      "y_um = [-250, 250]\nstep_nm = 50\n";
  // 10000 x (10000 + 44) cells: the side view's window is 2.22 um high.
  const double need = 10000.0 * 10044 * view_bytes_per_cell;
  const std::string refusal =
      "can't read task: the views' 100440000 cells would take about 6428160000 bytes to write and read back (64 a cell), more "
      "than this machine's 6428159999 bytes of memory: take a larger step_nm or a smaller window";
  {
    // With a budget one byte short, the views are refused.
    const pool::TestMemoryBudget budget(static_cast<std::size_t>(need) - 1);
    Status status;
    // The refusal comes before the scene, so no event is written.
    EXPECT_TRUE(run_structure(big, run::Stop::make(std::nullopt), &status).empty());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), refusal);
    auto job = run::Job::parse_as("name = \"s\"\n[task]\n" + big, run::Format::Toml);
    // check() gives the same refusal without running the job.
    const Status checked = check(*job);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), refusal);
  }
  {
    // A budget of exactly the needed bytes is accepted.
    const pool::TestMemoryBudget budget(static_cast<std::size_t>(need));
    auto job = run::Job::parse_as("name = \"s\"\n[task]\n" + big, run::Format::Toml);
    EXPECT_TRUE(check(*job));
  }
}

}  // namespace
}  // namespace quarnelite::job
