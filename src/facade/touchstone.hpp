#pragma once
// Touchstone files read into and written from the facade's spectrum record
// under a time convention.
#include <cstdint>
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "facade/spectrum.hpp"

namespace quarnelite::facade {

// How a file's S-parameters relate to the library's: the library's own
// e^(-iwt) ("physics") keeps them, e^(+jwt) ("engineering", most RF tools)
// conjugates every value on reading and on writing.
enum class Convention { Physics, Engineering };

// "physics" or "engineering" in any ASCII case; anything else is invalid
// "time convention", quoting the name as given.
Result<Convention> parse_convention(std::string_view name);

// The convention first (a bad name fails before the file is touched), then
// the file (its Io and Parse errors as the reader gives them), then the
// conversion to S-matrices (only S-parameter data converts); ports "o1",
// "o2", ..., wavelengths in the file's order of increasing frequency.
Result<Spectrum> read_touchstone(std::string_view path, std::string_view convention);

// The convention first, then the spectrum as `Spectrum::to_library` checks
// it (every wavelength before any matrix), then Version 2.0 50-ohm RI data
// in increasing frequency, written to a temporary file renamed into place
// (a failure keeps any file already there). `significant_digits` (1..17,
// else invalid "touchstone precision") absent writes every number in its
// shortest exact form.
Status write_touchstone(std::string_view path, const Spectrum& spectrum, std::string_view convention,
                        std::optional<std::uint64_t> significant_digits);

}  // namespace quarnelite::facade
