#pragma once
// Network-parameter data of an n-port in the Touchstone text format, Version
// 1 and Version 2.0: the record, the strict reader, the writer and the
// conversion to and from circuit spectra.
//
// The reader names the data (a file's path as the caller wrote it) and the
// line in every message: "can't read x.s2p, line 7: ...". Nothing is
// repaired or guessed except the port count, which comes from a ".sNp" file
// name when there is one and from the data otherwise. Counts declared in a
// file never size an allocation before the data confirms them.
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "circuit/spectrum.hpp"
#include "error/error.hpp"
#include "units/units.hpp"

namespace quarnelite::compact::touchstone {

enum class Version : std::uint8_t { One, Two };
// The order of a 2-port frequency's four values: N11 N21 N12 N22, or N11 N12 N21 N22.
enum class TwoPortOrder : std::uint8_t { Order21_12, Order12_21 };
// Pairs as real/imaginary, magnitude/degrees, or dB (20 log10 |z|)/degrees.
enum class NumberFormat : std::uint8_t { RI, MA, DB };
// Which part of each matrix a file lists; Lower and Upper imply symmetry.
enum class MatrixFormat : std::uint8_t { Full, Lower, Upper };
enum class Unit : std::uint8_t { Hz, KHz, MHz, GHz };
enum class Parameter : std::uint8_t { S, Y, Z, H, G };
// What a reader asks of every frequency beyond the record's rule (finite,
// not negative, increasing): readers that go on to a spectrum refuse one
// without a finite wavelength (0 Hz) at its line, as a negative one.
enum class Frequencies : std::uint8_t { NotNegative, WithWavelengths };

std::string_view text(NumberFormat f) noexcept;  // "RI", "MA", "DB"
std::string_view text(MatrixFormat f) noexcept;  // "Full", "Lower", "Upper"
std::string_view text(Unit u) noexcept;          // "Hz", "kHz", "MHz", "GHz"
std::string_view text(Parameter p) noexcept;     // "S", ...; also its debug form
double factor(Unit u) noexcept;                  // to Hz: 1, 1e3, 1e6, 1e9

using Complex = std::complex<double>;
// Rows of complex values; entry [i][j] is the parameter from port j+1 to port i+1.
using Matrix = std::vector<std::vector<Complex>>;

struct Touchstone {
  std::vector<double> references;   // ohms, one per port
  std::vector<double> frequencies;  // Hz, strictly increasing, finite, >= 0
  std::vector<Matrix> matrices;     // one complete n x n matrix per frequency
  std::uint64_t noise_frequencies = 0;  // noise lines read (checked, then dropped)
  Version version = Version::Two;
  TwoPortOrder two_port_order = TwoPortOrder::Order12_21;
  NumberFormat format = NumberFormat::RI;
  MatrixFormat matrix_format = MatrixFormat::Full;
  Unit unit = Unit::Hz;
  Parameter parameter = Parameter::S;

  // Every frequency's matrix in one array, n x n values each, row-major, in
  // frequency order; `record` holds everything else, its matrices empty.
  struct Flat;
  // Reads a whole file. The port count comes from an extension s<N>p (any
  // case). A path holding a NUL byte, a file that is not a regular file (a
  // FIFO, a device, a directory), a failed read or bytes that aren't UTF-8
  // give an Io error naming the path; grammar errors are Parse errors.
  static Result<Touchstone> read(std::string_view path, Frequencies rule = Frequencies::NotNegative);
  // `read`, the matrices into one array: no allocation per frequency.
  static Result<Flat> read_flat(std::string_view path, Frequencies rule = Frequencies::NotNegative);
  // Parses text; `ports`, when given, is the port count (Version 1 then takes
  // it, Version 2.0 requires [Number of Ports] to equal it); `name` names the
  // data in messages.
  static Result<Touchstone> parse_named(std::string_view text, std::optional<std::uint64_t> ports,
                                        std::string_view name);
  // Refuses an invalid record: InvalidValue, what "touchstone data".
  Status check() const;

  // The file's text in the record's own version, layout, format and unit.
  // Frequencies are written in the shortest exact form; references and data
  // in `significant_digits` (1..17) when given, else exactly.
  Result<std::string> write(std::optional<unsigned> significant_digits = std::nullopt) const;
  // Writes the text to a temporary file in the target's folder and renames it
  // into place, so a failure never loses an existing file.
  Status write_file(std::string_view path, std::optional<unsigned> significant_digits = std::nullopt) const;

  // 50-ohm S-parameter data in Hz (Version 2.0, RI, Full, 12_21), checked.
  static Result<Touchstone> s_parameters(std::vector<double> frequencies, std::vector<Matrix> matrices);
  // From a spectrum, samples ordered by increasing frequency; `conjugate`
  // flips every imaginary part (the e^(+jwt) convention).
  static Result<Touchstone> from_spectrum(const circuit::Spectrum& spectrum, bool conjugate);
  // (299792458 / f) * 1e6 um for every frequency, in order.
  Result<std::vector<units::Wavelength>> wavelengths() const;
  // S-parameters only; ports named o1, o2, ...
  Result<circuit::Spectrum> spectrum(bool conjugate) const;
  // Refuses anything but S-parameters, as `spectrum` does.
  Status only_s_parameters() const;
};

struct Touchstone::Flat {
  Touchstone record;
  std::vector<Complex> values;
};

// (299792458 / hz) * 1e6 um, as `wavelengths` converts each frequency.
Result<units::Wavelength> wavelength_of(double hz);

// "o1", "o2", ... "on": the port names of a spectrum read from a file.
std::vector<std::string> port_names(std::size_t n);

// The keyword of a line in normal form (the text between "[" and the first
// "]", split at white space, rejoined by single blanks, ASCII lower-cased)
// and the rest after the "]"; ("", line) when the line isn't a keyword.
std::pair<std::string, std::string_view> keyword(std::string_view line);
// The text between a leading "[" and the first "]" (or the end) as written;
// the whole line when it does not begin with "[".
std::string_view keyword_name(std::string_view line);
// The complete n x n matrix from one frequency's values in a layout.
Matrix unpack(std::span<const Complex> values, std::size_t n, MatrixFormat layout, bool order12_21);

}  // namespace quarnelite::compact::touchstone
