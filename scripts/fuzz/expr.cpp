// libFuzzer target for the expression language: parses the input as one
// expression against a small scope and runs it on several value sets, then
// reads it as a list of named parameters ("name = text" per line) and pins
// each of them. Any crash, hang, leak, sanitizer report or panic is a fault.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "expr/parameters.hpp"
#include "expr/parse/expr.hpp"

using namespace quarnelite::expr;

namespace {

Scope fuzz_scope() {
  Scope scope = Scope::make();
  (void)scope.define("w", Dim{0, 0});
  (void)scope.define("a", std::nullopt);
  (void)scope.define("L", Dim{1, 0});
  (void)scope.define("th", Dim{0, 1});
  return scope;
}

void run_expression(std::string_view text) {
  static const Scope scope = fuzz_scope();
  const auto e = parse::Expr::parse(text, scope);
  if (!e) {
    if (e.error().column == 0) __builtin_trap();
    return;
  }
  for (const std::uint32_t slot : e->used())
    if (slot >= scope.size()) __builtin_trap();
  const double specials[] = {0.0, 1.0, -1.0, 0.5, 1e308, -1e-320, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  for (const double v : specials) {
    std::vector<double> values(scope.size(), v);
    (void)e->run(values);
  }
}

void run_parameters(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> list;
  std::size_t start = 0;
  while (start <= text.size() && list.size() < 16) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const auto eq = line.find('=');
    if (eq != std::string_view::npos) list.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    start = end + 1;
  }
  const auto p = Parameters::make(list);
  if (!p) return;
  for (const auto& [name, value] : list) (void)p->with(name, 2.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  run_expression(text);
  run_parameters(text);
  return 0;
}
