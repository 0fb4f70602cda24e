/*
 * Checks the fixed documents that the conformance cases are built from. The two job documents must
 * produce exact sorted JSON texts through job, and the whole job must pass check_job, not only its
 * syntax. The Mach-Zehnder netlist is printed and then solved by circuit_spectrum. The strip
 * grid's coordinates and permittivity cells are checked value by value.
 */
#include "facade/conformance/documents.hpp"

#include <gtest/gtest.h>

#include <array>

#include "facade/circuit.hpp"
#include "facade/jobs.hpp"
#include "job/sorted_json.hpp"

namespace quarnelite::facade::conformance {
namespace {

// std::get throws if the source does not hold Text.
const std::string& text_of(const JobSource& source) { return std::get<JobSource::Text>(source.from).text; }

TEST(ConformanceDocuments, JobTexts) {
  const struct {
    nlohmann::json document;
    const char* text;
  } cases[] = {
      {modes_job(),
       R"({"name":"conformance-modes","task":{"kind":"modes","layer":"Si","modes":1,"propagation":"x",)"
       R"("rect":[{"center_um":[0.0,0.0],"layer":"Si","size_um":[10.0,0.5]}],"stack":"soi_220","step_nm":40.0,)"
       R"("wavelength_um":1.55,"y_um":[-1.0,1.0]},"timeout_minutes":5})"},
      {fdfd_job(),
       R"({"name":"conformance-fdfd","task":{"kind":"fdfd","layer":"Si","polarization":"te",)"
       R"("port":[{"side":"left","x_um":-1.5},{"side":"right","x_um":1.5}],)"
       R"("rect":[{"center_um":[0.0,0.0],"layer":"Si","size_um":[6.0,0.5]}],"stack":"soi_220","step_nm":50.0,)"
       R"("wavelength_um":1.55,"x_um":[-3.0,3.0],"y_um":[-2.0,2.0]},"timeout_minutes":5})"},
  };
  for (const auto& c : cases) {
    const nlohmann::json before = c.document;
    // job turns the document into a Text source in json format.
    const JobSource source = job(c.document);
    const auto& format = std::get<JobSource::Text>(source.from).format;
    EXPECT_EQ(format, "json");
    EXPECT_EQ(text_of(source), c.text);
    EXPECT_EQ(c.document, before);  // borrowed, not changed
    const Status checked = check_job(source);  // the whole job checks, not only its syntax
    EXPECT_TRUE(checked) << c.text << ": " << checked.error().message();
  }
}

TEST(ConformanceDocuments, MachZehnder) {
  // compact_sorted writes keys in alphabetical order, which is why connections comes before
  // instances and ports.
  const std::string text = job::compact_sorted(mzi());
  EXPECT_EQ(text,
            R"({"connections":[["split.o3","upper.o1"],["split.o4","lower.o1"],["upper.o2","combine.o2"],)"
            R"(["lower.o2","combine.o1"]],"instances":{"combine":{"coupling":0.5,"kind":"coupler"},)"
            R"("lower":{"kind":"waveguide","length":100.0,"loss":2.7,"n_eff":2.44506,"n_g":4.172901,"wavelength_um":1.55},)"
            R"("split":{"coupling":0.5,"kind":"coupler"},)"
            R"("upper":{"kind":"waveguide","length":150.0,"loss":2.7,"n_eff":2.44506,"n_g":4.172901,"wavelength_um":1.55}},)"
            R"("ports":{"in1":"split.o2","in2":"split.o1","out1":"combine.o3","out2":"combine.o4"}})");
  const std::array<double, 2> wavelengths{1.55, 1.56};
  const auto spectrum = circuit::circuit_spectrum(text, wavelengths);
  ASSERT_TRUE(spectrum) << spectrum.error().message();
  EXPECT_EQ(spectrum->ports, (std::vector<std::string>{"in1", "in2", "out1", "out2"}));
  // Four ports give 4 × 4 = 16 values per wavelength; with two wavelengths that makes 32 values in
  // one flat list.
  EXPECT_EQ(spectrum->s.size(), 2u * 4u * 4u);
}

TEST(ConformanceDocuments, StripGrid) {
  const StripGrid grid = strip();
  // The products as Python's repr shows them.
  EXPECT_EQ(job::compact_sorted(grid.x_um),
            "[0.0,0.05,0.1,0.15000000000000002,0.2,0.25,0.30000000000000004,0.35000000000000003,0.4,0.45,0.5,0.55,"
            "0.6000000000000001,0.65,0.7000000000000001,0.75,0.8,0.8500000000000001,0.9,0.9500000000000001,1.0]");
  EXPECT_EQ(job::compact_sorted(grid.y_um),
            "[0.0,0.055,0.11,0.165,0.22,0.275,0.33,0.385,0.44,0.495,0.55,0.605,0.66,0.715,0.77,0.825]");
  // The 21 x points and 16 y points bound 20 × 15 cells, stored row by row in y.
  ASSERT_EQ(grid.permittivity.size(), 15u);
  for (std::size_t j = 0; j < 15; ++j) {
    ASSERT_EQ(grid.permittivity[j].size(), 20u);
    for (std::size_t i = 0; i < 20; ++i)
      EXPECT_EQ(grid.permittivity[j][i], j < 2 && i < 5 ? 12.0 : 2.085) << i << ", " << j;
  }
}

}  // namespace
}  // namespace quarnelite::facade::conformance
