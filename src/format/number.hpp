#pragma once
// Every text form of a number that the library writes lives here, so that
// messages, events, rasters and conformance records agree to the character.
#include <complex>
#include <string>

namespace quarnelite::format {

// The shortest decimal that reads back as the same double, written without
// an exponent and without a fractional part when integral: 1.55 -> "1.55",
// 2.0 -> "2", 1e-7 -> "0.0000001", -0.0 -> "-0", "inf", "-inf", "NaN".
std::string shortest(double x);
void append_shortest(std::string& out, double x);

// The same for a float: the shortest decimal that reads back as the same
// float (1.1f -> "1.1"), plain positional, same spellings otherwise.
std::string shortest(float x);
void append_shortest(std::string& out, float x);

// The debug form of a double: like `shortest`, but an integral value keeps
// ".0" ("2.0") and magnitudes below 1e-4 or from 1e16 on use an exponent
// ("1e-7", "1.5e16").
std::string debug(double x);
// The debug form of a complex number: "Complex { re: 1.0, im: -0.5 }".
std::string debug(std::complex<double> z);

// A complex number as its real part, "+" or "-", the magnitude of its
// imaginary part and "i": "1.5+0.25i", "1-2i". The sign follows the sign
// bit, so a negative zero imaginary part shows "-0i".
std::string complex(std::complex<double> z);

// The JSON number forms of job events. A double: the shortest round-trip
// digits, plain with at least one fractional digit when the decimal exponent
// of the leading digit lies in [-5, 15] ("2.0", "0.00001", "12.5"), otherwise
// with a signed exponent ("1e-6", "1.5e+16"); zero is "0.0". A float (raster
// samples) the same with the plain range [-6, 12]. Non-finite values are
// written "null".
void append_event_number(std::string& out, double x);
void append_event_number(std::string& out, float x);
std::string event_number(double x);

// One digit after the point and an unsigned-positive exponent, as cell counts
// and tiny spans appear in task messages: 1.5e12 -> "1.5e12", 5e-4 -> "5.0e-4".
std::string exponent1(double x);

// Exactly `decimals` digits after the decimal point, correctly rounded from
// the double's exact value (ties to even): fixed(3.68, 3) -> "3.680",
// fixed(1.9, 1) -> "1.9". Non-finite values as in `shortest`.
std::string fixed(double x, int decimals);

// Scientific notation as data files write it: sign only when the sign bit is
// set, the first significant digit, ".digits" only if there are more, "e"
// and the exponent without "+" or leading zeros. The shortest form reads
// back exactly (50 -> "5e1", 0.125 -> "1.25e-1", -0.0 -> "-0e0"); the
// form with `digits` (1..17) rounds the exact value half-to-even and keeps
// digits - 1 decimals (2.5, 1 -> "2e0"; 50, 4 -> "5.000e1").
std::string scientific(double x);
void append_scientific(std::string& out, double x);
void append_scientific(std::string& out, double x, int digits);

}  // namespace quarnelite::format
