/*
 * Calls conformance on a scratch folder under the fixture's dir_ and checks the sixteen cases it
 * returns, in a fixed order. Each case is checked for its name, function, ignored keys and JSON
 * texts. Later cases are cross-checked against each other: the circuit spectrum is read back from
 * the file it was written to, and the write case's output text is compared with a file in the
 * folder. Two more tests cover a folder name holding a byte that is not UTF-8, and a regular file
 * given in place of a folder.
 */
#include "facade/conformance/cases.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../scratch.hpp"
#include "facade/touchstone.hpp"

namespace quarnelite::facade::conformance {
namespace {

// The tests rely on the fixture's dir_ folder and its write and read helpers.
class ConformanceCases : public testing::Scratch {};

using Json = nlohmann::json;

// One call (it solves modes and runs a job), checked whole.
TEST_F(ConformanceCases, SixteenCasesInAMissingScratchFolder) {
  // Neither "not" nor "yet" exists, so conformance has to create the nested folder before writing
  // into it.
  const std::filesystem::path scratch = dir_ / "not" / "yet";
  const auto cases = conformance(scratch);
  ASSERT_TRUE(cases) << cases.error().message();
  const std::pair<const char*, const char*> names[] = {
      {"materials/catalogue", "materials"},
      {"refractive_index/si", "refractive_index"},
      {"refractive_index/si-one", "refractive_index"},
      {"refractive_index/linbo3-extraordinary", "refractive_index"},
      {"refractive_index/algaas-0.3", "refractive_index"},
      {"group_index/sio2", "group_index"},
      {"slab_modes/book-te", "slab_modes"},
      {"slab_modes/book-tm", "slab_modes"},
      {"slab_modes/thick-te", "slab_modes"},
      {"vector_modes/strip-quarter", "vector_modes"},
      {"check_job/modes", "check_job"},
      {"run_job/modes", "run_job"},
      {"fdfd_s_parameters/straight", "fdfd_s_parameters"},
      {"circuit_spectrum/mzi", "circuit_spectrum"},
      {"read_touchstone/mzi", "read_touchstone"},
      {"write_touchstone/mzi", "write_touchstone"},
  };
  // This is an ASSERT so that the loop and the at(i) lookups below never index past the end of the
  // list.
  ASSERT_EQ(cases->size(), std::size(names));
  for (std::size_t i = 0; i < cases->size(); ++i) {
    const Case& c = (*cases)[i];
    EXPECT_EQ(c.name, names[i].first);
    EXPECT_EQ(c.function, names[i].second);
    // Only the run_job case (index 11) carries ignore keys, "dir" and "seconds"; every other case
    // must have an empty list.
    const std::vector<std::string> ignore = i == 11 ? std::vector<std::string>{"dir", "seconds"} : std::vector<std::string>{};
    EXPECT_EQ(c.ignore, ignore) << c.name;
    // accept checks the syntax without building a value, so a bad text shows up here under its
    // case name before parse is used on it below.
    EXPECT_TRUE(Json::accept(c.args) && Json::accept(c.result)) << c.name;
  }
  const auto result = [&](std::size_t i) { return Json::parse((*cases)[i].result); };
  const auto& at = [&](std::size_t i) -> const Case& { return (*cases)[i]; };

  EXPECT_EQ(at(0).args, "{}");
  EXPECT_TRUE(result(1).is_array() && result(1).size() == 3 && result(1)[0].size() == 2);
  EXPECT_EQ(at(2).args, R"({"material":"si","wavelength_um":1.55})");
  // The shape of the result follows the form of the wavelength argument: the scalar 1.55 gives one
  // bare pair, and the one-element list in case 4 gives a list holding one pair.
  EXPECT_TRUE(result(2).is_array() && result(2).size() == 2 && result(2)[0].is_number());  // one bare pair
  EXPECT_EQ(at(3).args, R"({"axis":"extraordinary","material":"linbo3","wavelength_um":[1.064,1.55]})");
  EXPECT_EQ(at(4).args, R"({"composition":0.3,"material":"algaas","wavelength_um":[1.55]})");
  EXPECT_TRUE(result(4).is_array() && result(4).size() == 1 && result(4)[0].size() == 2);  // a list of one pair
  EXPECT_TRUE(result(5).is_number_float());
  EXPECT_EQ(at(7).args, R"({"above":1.444,"below":1.444,"core":3.473,"polarization":"tm","thickness_um":0.22,)"
                        R"("wavelength_um":1.55,"x_um":[-0.1,0.0,0.05,0.11,0.22,0.3]})");
  EXPECT_TRUE(at(6).result.starts_with(R"([{"effective_index":)")) << at(6).result.substr(0, 40);
  EXPECT_GE(result(8).size(), result(6).size());  // the thick slab guides at least as many

  EXPECT_TRUE(at(9).args.starts_with(R"({"boundaries":["electric","zero","magnetic","zero"],"count":2,)"))
      << at(9).args.substr(0, 80);
  // The x coordinates are products that are written in full, such as 0.15000000000000002. They are
  // the same values as StripGrid's x_um in documents_test.
  EXPECT_NE(at(9).args.find(R"("x_um":[0.0,0.05,0.1,0.15000000000000002,0.2,0.25,0.30000000000000004,)"),
            std::string::npos);
  ASSERT_EQ(result(9).size(), 2u);
  // The 21 x points and 16 y points of the strip grid give 20 cells across and 15 rows, so ex is
  // 15 rows of 20 values.
  EXPECT_EQ(result(9)[0]["ex"].size(), 15u);
  EXPECT_EQ(result(9)[0]["ex"][0].size(), 20u);

  // A job that checks without errors comes back as the text null.
  EXPECT_EQ(at(10).result, "null");
  EXPECT_TRUE(at(10).args.starts_with(R"({"job":{"name":"conformance-modes",)"));
  const Json run = result(11);
  // Runs are kept in the runs folder under scratch, and each run gets its own folder one level
  // below it.
  EXPECT_EQ(Json::parse(at(11).args)["runs_dir"], (scratch / "runs").string());
  EXPECT_EQ(std::filesystem::path(run["dir"].get<std::string>()).parent_path(), scratch / "runs");
  EXPECT_TRUE(run["stopped"].is_null());
  ASSERT_GE(run["events"].size(), 2u);
  EXPECT_EQ(run["events"][0]["type"], "started");
  EXPECT_EQ(run["events"].back()["type"], "finished");
  // The started event sits inside the result text as sorted compact JSON, with its keys in the
  // order job, kind, type.
  EXPECT_TRUE(at(11).result.find(R"({"job":"conformance-modes","kind":"modes","type":"started"})") !=
              std::string::npos);

  EXPECT_EQ(Json::parse(at(12).args)["wavelength_um"], Json::array({1.5, 1.55}));
  EXPECT_EQ(result(12)["ports"].size(), 2u);
  EXPECT_EQ(result(12)["s"].size(), 2u);

  // Eleven wavelengths from 1.54 to 1.56 in steps of 0.002; the read-back case below must keep all
  // 11.
  EXPECT_NE(at(13).args.find(R"("wavelength_um":[1.54,1.542,1.544,1.546,1.548,1.55,1.552,1.554,1.556,1.558,1.56])"),
            std::string::npos);
  EXPECT_EQ(result(13)["ports"], Json::array({"in1", "in2", "out1", "out2"}));
  // Read back from the engineering file: the same spectrum, ports renamed.
  const Json read_back = result(14);
  // The Touchstone file names its ports o1 to o4 in place of the circuit's in1 to out2.
  EXPECT_EQ(read_back["ports"], Json::array({"o1", "o2", "o3", "o4"}));
  EXPECT_EQ(read_back["wavelength_um"].size(), 11u);
  EXPECT_EQ(Json::parse(at(14).args)["path"], (scratch / "mzi.s4p").string());

  const Json write_args = Json::parse(at(15).args);
  EXPECT_EQ(write_args["path"], (scratch / "written-by-binding.s4p").string());
  EXPECT_EQ(write_args["significant_digits"], 12u);
  // The write case is given the circuit spectrum result exactly as it was returned.
  EXPECT_EQ(write_args["spectrum"], result(13));
  // The write case returns the file text itself, which must match the file that the library wrote
  // into the scratch folder.
  EXPECT_EQ(result(15).get<std::string>(), read((scratch / "written-by-vodl.s4p").string()));
  // The binding's path is only named in the arguments; conformance must not create that file.
  EXPECT_FALSE(std::filesystem::exists(scratch / "written-by-binding.s4p"));
}

// The files go to the folder's real name; the texts show U+FFFD for the byte.
TEST_F(ConformanceCases, PathTextsReplaceBytesThatAreNotUtf8) {
  // The byte 0xFF on its own is never valid UTF-8.
  const std::filesystem::path scratch = dir_ / "bad\xff";
  const auto cases = conformance(scratch);
  ASSERT_TRUE(cases) << cases.error().message();
  // EF BF BD is the UTF-8 encoding of U+FFFD, which stands in the texts for the bad byte.
  const std::string shown = (dir_ / "bad\xef\xbf\xbd").string();
  EXPECT_EQ(Json::parse((*cases)[14].args)["path"], shown + "/mzi.s4p");
  EXPECT_EQ(Json::parse((*cases)[11].args)["runs_dir"], shown + "/runs");
  EXPECT_TRUE(Json::parse((*cases)[11].result)["dir"].get<std::string>().starts_with(shown + "/runs/"));
  // On disk, the file goes under the folder's real name, with the raw byte.
  EXPECT_TRUE(std::filesystem::exists(scratch / "mzi.s4p"));
}

TEST_F(ConformanceCases, ARegularFileAsScratchIsAnIoError) {
  // write creates a regular file named plain inside dir_ and returns its path.
  const std::string file = write("plain", "not a folder");
  const auto cases = conformance(file);
  ASSERT_FALSE(cases);
  EXPECT_TRUE(cases.error().is<error::Io>()) << cases.error().debug();
  // Nothing may be written beside the file in dir_ after the call fails.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mzi.s4p"));
}

}  // namespace
}  // namespace quarnelite::facade::conformance
