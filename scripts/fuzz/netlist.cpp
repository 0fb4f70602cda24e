// libFuzzer target for the JSON netlist front end: the input is a netlist,
// evaluated at two wavelengths from a scratch folder that holds one small
// Touchstone file, m.s2p. A result must have the sizes its ports and
// wavelengths give, an error a message. Any crash, hang, leak, sanitizer
// report or panic is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "facade/circuit.hpp"

namespace {

// A fresh folder under the temporary folder becomes the working directory,
// so that relative "file" members resolve inside it.
// The folder is removed when the fuzzer exits.
char scratch[] = "/tmp/quarnelite-fuzz-netlist-XXXXXX";

void leave_scratch() {
  std::remove((std::string(scratch) + "/m.s2p").c_str());
  ::rmdir(scratch);
}

void enter_scratch() {
  if (!::mkdtemp(scratch) || ::chdir(scratch) != 0) std::abort();
  std::atexit(leave_scratch);
  std::FILE* out = std::fopen("m.s2p", "w");
  if (!out) std::abort();
  std::fputs("! a lossy two-port from 1.5 to 1.6 um\n# GHz S RI R 50\n"
             "187.37 0.1 0 0.7 0.1 0.7 0.1 0.2 0\n"
             "193.41 0.1 0.1 0.6 0.2 0.6 0.2 0.2 0.1\n"
             "199.86 0 0.1 0.5 0.3 0.5 0.3 0.1 0.1\n",
             out);
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<double> wavelengths{1.55, 1.56};
  const auto got = quarnelite::facade::circuit::circuit_spectrum(text, wavelengths);
  if (!got) {
    if (got.error().message().empty()) __builtin_trap();
    return 0;
  }
  const std::size_t n = got->ports.size();
  if (got->wavelength_um != wavelengths || got->s.size() != wavelengths.size() * n * n) __builtin_trap();
  return 0;
}
