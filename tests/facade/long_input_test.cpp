// User input quoted in a message is cut to its first 80 characters and an
// ellipsis, or to a window of 80 characters around the place a syntax error
// points at, so a huge token, id, key, name or line gives a message a line
// long, wherever it enters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compact/touchstone.hpp"
#include "facade/catalogue.hpp"
#include "facade/circuit.hpp"
#include "facade/jobs.hpp"
#include "facade/touchstone.hpp"

namespace quarnelite::facade {
namespace {

// A million characters: the input no message may repeat.
const std::string huge(1'000'000, 'x');
// The excerpt every case expects unless it gives its own: the first 80 characters of `huge`
// followed by an ellipsis.
const std::string shown = std::string(80, 'x') + "…";

template <typename T>
std::string failure(const Result<T>& r) {
  // An accepted input yields "ok", so it fails the search for the excerpt below instead of
  // reaching `error()` on a success.
  return r ? "ok" : r.error().message();
}

// Runs the job check on `text` read in the named format (toml, json or yaml), so each case varies
// only the text and the format.
Status check(const std::string& text, const char* format) { return check_job(JobSource{JobSource::Text{text, format}}); }

std::string netlist(const std::string& instance, const std::string& kind) {
  // Builds a one-instance JSON netlist whose port p is a.o1, so a case can put the long text in
  // the instance name, its kind or the port reference alone.
  return R"({"instances": {")" + instance + R"(": {"kind": ")" + kind + R"("}}, "ports": {"p": "a.o1"}})";
}

TEST(LongInput, MessagesQuoteAnExcerpt) {
  // A single wavelength of 1.55, shared by the material and circuit cases.
  const std::vector<double> at{1.55};
  // A window ending at the fault: "…", the line's last characters, a caret.
  const std::string window = "…" + std::string(77, 'x') + "\" @\n  | " + std::string(80, ' ') + "^\n";
  // The tag's "!" counts toward the 80 characters, so only 79 x's come before the ellipsis.
  const std::string tag = "!" + std::string(79, 'x') + "…";
  // `where` names the case in failure output, `message` produces the error text, and `shows` is
  // the part it must contain.
  const struct {
    const char* where;
    std::function<std::string()> message;
    // The empty string is found at position 0 in any message, so such a case passes the second
    // check whatever it quotes.
    std::string shows = shown;  // a part of the message; none: the size alone is checked
  } cases[] = {
      {"touchstone token",
       [] { return failure(compact::touchstone::Touchstone::parse_named("# GHz S RI\n1 " + huge + " 0\n", {}, "t")); }},
      {"touchstone option", [] { return failure(compact::touchstone::Touchstone::parse_named("# " + huge, {}, "t")); }},
      {"touchstone keyword",
       [] {
         return failure(compact::touchstone::Touchstone::parse_named(
             "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 1\n[" + huge + "]\n", {}, "t"));
       }},
      {"touchstone convention", [] { return failure(parse_convention(huge)); }},
      {"material id", [&] { return failure(refractive_index(huge, at, {})); }},
      {"index model", [&] { return failure(refractive_index("si", at, {.model = huge})); }},
      {"job format", [] { return failure(check("name = \"a\"", huge.c_str())); }},
      {"job key", [] { return failure(check("{\"name\": \"a\", \"" + huge + "\": 1}", "json")); }},
      {"job name", [] { return failure(check("name = \"" + huge + " \"", "toml")); }},
      {"job kind", [] { return failure(check("name = \"a\"\n[task]\nkind = \"" + huge + "\"", "toml")); }},
      {"toml syntax", [] { return failure(check("name = \"" + huge + "\" @", "toml")); }, window},
      {"toml syntax mid-line",
       [] { return failure(check("name = [\"" + huge + "\", @, \"" + huge + "\"]", "toml")); },
       "…" + std::string(37, 'x') + "\", @, \"" + std::string(36, 'x') + "…\n  | " + std::string(41, ' ') + "^\n"},
      {"toml key redefined",
       [] { return failure(check("name = \"a\"\n" + huge + " = 1\n" + huge + " = 2", "toml")); },
       "cannot redefine existing integer '" + shown},
      {"json syntax", [] { return failure(check("{\"name\": \"" + huge + "\", @}", "json")); }, ""},
      {"yaml scalar tag", [] { return failure(check("{name: a, task: {x: !" + huge + " 1}}", "yaml")); }, tag},
      {"yaml collection tag", [] { return failure(check("{name: a, task: {x: !" + huge + " [1]}}", "yaml")); }, tag},
      {"yaml typed scalar", [] { return failure(check("{name: a, task: {x: !!int " + huge + "}}", "yaml")); }},
      {"yaml explicit key twice",
       [] { return failure(check("{name: a, task: {? " + huge + " : 1, ? " + huge + " : 2}}", "yaml")); }},
      {"task value type", [] { return failure(check("{\"name\": \"a\", \"task\": \"" + huge + "\"}", "json")); }},
      {"solver name", [] { return failure(check("name = \"a\"\n[solver]\ndirect = \"" + huge + "A\"", "toml")); }},
      {"parameter expression",
       [] {
         return failure(check("name = \"a\"\n[task]\nkind = \"structure\"\nstack = \"soi_220\"\n"
                              "[task.parameters]\nw = \"" + huge + "\"",
                              "toml"));
       }},
      {"layer",
       [] {
         return failure(check("name = \"a\"\n[task]\nkind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\n"
                              "x_um = [-1, 1]\ny_um = [-1, 1]\nstep_nm = 50\nlayer = \"" + huge + "\"",
                              "toml"));
       }},
      {"netlist kind", [&] { return failure(circuit::circuit_spectrum(netlist("a", huge), at)); }},
      {"netlist instance", [&] { return failure(circuit::circuit_spectrum(netlist(huge, huge), at)); }},
      {"netlist port",
       [&] {
         // The port reference is "a." followed by the long text, so only the port name after the
         // dot is huge.
         return failure(circuit::circuit_spectrum(
             R"({"instances": {"a": {"kind": "terminator"}}, "ports": {"p": "a.)" + huge + "\"}}", at));
       }},
  };
  for (const auto& c : cases) {
    const std::string message = c.message();
    // Failure output is cut to 300 characters, so a failing case does not print the whole input
    // either.
    EXPECT_LT(message.size(), 1000u) << c.where << ": " << message.substr(0, 300);
    EXPECT_NE(message.find(c.shows), std::string::npos) << c.where << ": " << message.substr(0, 300);
  }
}

}  // namespace
}  // namespace quarnelite::facade
