// The Touchstone writer and the conversions between
// Touchstone S-parameter data and circuit spectra.
#include <algorithm>
#include <cmath>
#include <compare>
#include <numeric>

#include <fmt/format.h>

#include "compact/touchstone.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::compact::touchstone {
namespace {

using numeric::speed_of_light;
using numeric::degrees_per_radian;

// Collects the output text in `out`; `digits` set to 1 to 17 fixes the significant digits, and 0
// leaves format::append_scientific to choose the shortest form.
struct Writer {
  std::string out;
  int digits = 0;  // 0: shortest

  void value(double x) {
    if (digits) format::append_scientific(out, x, digits);
    else format::append_scientific(out, x);
  }
  // One element as its pair; false for a zero in DB.
  bool pair(NumberFormat format, Complex z) {
    // RI writes the real and imaginary parts as they are; MA and DB replace them with a magnitude
    // and an angle.
    double a = z.real(), b = z.imag();
    if (format != NumberFormat::RI) {
      const double magnitude = std::hypot(z.real(), z.imag());
      // log10 of zero is minus infinity, so a DB zero is refused before any text of the pair is
      // appended; the caller turns the false into an error.
      if (format == NumberFormat::DB && magnitude == 0.0) return false;
      // DB takes 20 log10 of the magnitude, e.g. 0.1 gives -20; MA keeps 0.1. The angle is atan2
      // in degrees, e.g. z = i gives 90.
      a = format == NumberFormat::MA ? magnitude : 20.0 * std::log10(magnitude);
      b = std::atan2(z.imag(), z.real()) * degrees_per_radian;
    }
    // The two numbers are split by one space; the caller writes the space before each pair.
    value(a);
    out.push_back(' ');
    value(b);
    return true;
  }
};

// The elements of one frequency as rows, in writing order.
std::vector<std::vector<Complex>> rows_of(const Matrix& m, MatrixFormat layout, TwoPortOrder order) {
  const std::size_t n = m.size();
  // A full two-port is one row of four: Order12_21 gives N11 N12 N21 N22, any other order N11 N21
  // N12 N22.
  if (n == 2 && layout == MatrixFormat::Full) {
    if (order == TwoPortOrder::Order12_21) return {{m[0][0], m[0][1], m[1][0], m[1][1]}};
    return {{m[0][0], m[1][0], m[0][1], m[1][1]}};
  }
  std::vector<std::vector<Complex>> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Row i keeps columns i to n-1 for Upper and 0 to i for Lower; for n = 3, Upper rows hold 3,
    // 2, 1 elements and Lower rows 1, 2, 3.
    const std::size_t from = layout == MatrixFormat::Upper ? i : 0;
    const std::size_t to = layout == MatrixFormat::Lower ? i + 1 : n;
    rows[i].assign(m[i].begin() + static_cast<std::ptrdiff_t>(from), m[i].begin() + static_cast<std::ptrdiff_t>(to));
  }
  return rows;
}

}  // namespace

Result<std::string> Touchstone::write(std::optional<unsigned> significant_digits) const {
  QUARNELITE_RETURN_IF_ERROR(check());
  // A double needs at most 17 significant digits to read back exactly, so larger counts are
  // refused.
  if (significant_digits && (*significant_digits == 0 || *significant_digits > 17))
    return error::invalid("touchstone precision",
                          fmt::format("takes 1 to 17 significant digits, not {}", *significant_digits));
  // True when every reference equals the first one.
  const bool same_references =
      std::all_of(references.begin(), references.end(), [&](double r) { return r == references.front(); });
  if (version == Version::One) {
    if (!same_references)
      return error::invalid("touchstone data",
                            "Version 1 has one reference resistance for every port; write Version 2.0");
    if (two_port_order != TwoPortOrder::Order21_12 || matrix_format != MatrixFormat::Full)
      return error::invalid("touchstone data",
                            "Version 1 writes full matrices, 2 ports in the order N11 N21 N12 N22");
  }
  const std::size_t n = matrices.front().size();
  Writer w;
  w.digits = significant_digits ? static_cast<int>(*significant_digits) : 0;
  // The option line carries only the first reference and is shared by both versions; its own
  // Writer formats that reference with the same digit count.
  std::string option_line = fmt::format("# {} {} {} R ", text(unit), text(parameter), text(format));
  {
    Writer r;
    r.digits = w.digits;
    r.value(references.front());
    option_line += r.out + "\n";
  }
  if (version == Version::Two) {
    w.out += "! written by quarnelite\n[Version] 2.0\n";
    w.out += option_line;
    w.out += fmt::format("[Number of Ports] {}\n", n);
    if (n == 2)
      w.out += fmt::format("[Two-Port Data Order] {}\n", two_port_order == TwoPortOrder::Order12_21 ? "12_21" : "21_12");
    w.out += fmt::format("[Number of Frequencies] {}\n", frequencies.size());
    // Differing references are all listed here, one per port, after the single value on the option
    // line.
    if (!same_references) {
      w.out += "[Reference]";
      for (double r : references) {
        w.out.push_back(' ');
        w.value(r);
      }
      w.out.push_back('\n');
    }
    w.out += fmt::format("[Matrix Format] {}\n[Network Data]\n", text(matrix_format));
  } else {
    w.out += "! written by quarnelite (Touchstone Rev. 1.1 syntax)\n";
    w.out += option_line;
  }
  // Frequencies are stored in hertz and divided by the unit's factor so they print in the option
  // line's unit, always in the shortest form whatever `digits` says.
  const double unit_factor = factor(unit);
  const auto zero_in_db = [] {
    return error::invalid("touchstone data", "a zero value has no decibels: write it in RI or MA");
  };
  for (std::size_t k = 0; k < frequencies.size(); ++k) {
    format::append_scientific(w.out, frequencies[k] / unit_factor);
    const auto rows = rows_of(matrices[k], matrix_format, two_port_order);
    // Version 2 writes each row on its own line, the frequency only before the first row.
    if (version == Version::Two) {
      for (const auto& row : rows) {
        for (const Complex& z : row) {
          w.out.push_back(' ');
          if (!w.pair(format, z)) return zero_in_db();
        }
        w.out.push_back('\n');
      }
      continue;
    }
    // Version 1 wraps every row at four pairs a line, and only the first line has a space after
    // the frequency; a 5-port row becomes a line of 4 pairs and a line of 1.
    bool first_line = true;
    for (const auto& row : rows)
      for (std::size_t start = 0; start < row.size(); start += 4) {
        if (first_line) w.out.push_back(' ');
        first_line = false;
        for (std::size_t j = start; j < std::min(row.size(), start + 4); ++j) {
          if (j != start) w.out.push_back(' ');
          if (!w.pair(format, row[j])) return zero_in_db();
        }
        w.out.push_back('\n');
      }
  }
  if (version == Version::Two) w.out += "[End]\n";
  return std::move(w.out);
}

// Fills the defaults: 50 per port as reference, Version 2, RI, Hz, S, full matrices with order
// 12_21; check() then judges the given data.
Result<Touchstone> Touchstone::s_parameters(std::vector<double> frequencies, std::vector<Matrix> matrices) {
  Touchstone t;
  const std::size_t n = matrices.empty() ? 0 : matrices.front().size();
  t.references.assign(n, 50.0);
  t.frequencies = std::move(frequencies);
  t.matrices = std::move(matrices);
  t.noise_frequencies = 0;
  t.version = Version::Two;
  t.two_port_order = TwoPortOrder::Order12_21;
  t.format = NumberFormat::RI;
  t.matrix_format = MatrixFormat::Full;
  t.unit = Unit::Hz;
  t.parameter = Parameter::S;
  QUARNELITE_RETURN_IF_ERROR(t.check());
  return t;
}

Result<Touchstone> Touchstone::from_spectrum(const circuit::Spectrum& spectrum, bool conjugate) {
  const auto& w = spectrum.wavelengths;
  // Longest wavelength first, so the frequencies come out increasing.
  const std::vector<std::size_t> order = spectrum.longest_first();  // increasing frequency
  std::vector<double> frequencies;
  std::vector<Matrix> matrices;
  frequencies.reserve(order.size());
  matrices.reserve(order.size());
  for (std::size_t k : order) {
    // value() is read as micrometres and the 1e-6 turns it into metres before dividing the speed
    // of light by it; 1.55 um gives about 1.934e14 Hz.
    frequencies.push_back(speed_of_light / (w[k].value() * 1e-6));
    // An index past the stored matrices takes a default SMatrix, whose n() sets this matrix's
    // size.
    const circuit::SMatrix& s = k < spectrum.matrices.size() ? spectrum.matrices[k] : circuit::SMatrix{};
    const std::size_t n = s.n();
    Matrix m(n, std::vector<Complex>(n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        const Complex z = s(i, j);
        // With `conjugate`, every element's imaginary part is negated; spectrum() does the same on
        // the way back.
        m[i][j] = conjugate ? Complex(z.real(), -z.imag()) : z;
      }
    matrices.push_back(std::move(m));
  }
  return s_parameters(std::move(frequencies), std::move(matrices));
}

// The inverse of the conversion in from_spectrum: metres times 1e6 gives micrometres; any refusal
// by Wavelength::um passes on as the result.
Result<units::Wavelength> wavelength_of(double hz) { return units::Wavelength::um((speed_of_light / hz) * 1e6); }

Result<std::vector<units::Wavelength>> Touchstone::wavelengths() const {
  std::vector<units::Wavelength> out;
  out.reserve(frequencies.size());
  for (double f : frequencies) {
    // The first frequency that fails to convert ends the loop with its error.
    QUARNELITE_ASSIGN_OR_RETURN(const auto w, wavelength_of(f));
    out.push_back(w);
  }
  return out;
}

Status Touchstone::only_s_parameters() const {
  if (parameter != Parameter::S)
    return error::invalid("touchstone data", fmt::format("holds {}-parameters, and only S-parameters convert to "
                                                         "S-matrices",
                                                         text(parameter)));
  return {};
}

std::vector<std::string> port_names(std::size_t n) {
  std::vector<std::string> names;
  names.reserve(n);
  // Ports are named o1 to on, counting from 1.
  for (std::size_t p = 1; p <= n; ++p) names.push_back("o" + std::to_string(p));
  return names;
}

Result<circuit::Spectrum> Touchstone::spectrum(bool conjugate) const {
  QUARNELITE_RETURN_IF_ERROR(only_s_parameters());
  std::vector<circuit::SMatrix> s;
  s.reserve(matrices.size());
  for (const Matrix& m : matrices) {
    // The rows are copied so that conjugating leaves the stored matrices as they are.
    Matrix rows = m;
    if (conjugate)
      for (auto& row : rows)
        for (Complex& z : row) z = Complex(z.real(), -z.imag());
    // Rows that SMatrix::from_rows refuses end the conversion with its error.
    QUARNELITE_ASSIGN_OR_RETURN(auto sm, circuit::SMatrix::from_rows(std::move(rows)));
    s.push_back(std::move(sm));
  }
  // The port count comes from the first matrix; with no matrices there are no ports.
  const std::size_t n = matrices.empty() ? 0 : matrices.front().size();
  QUARNELITE_ASSIGN_OR_RETURN(auto w, wavelengths());
  return circuit::Spectrum::make(port_names(n), std::move(w), std::move(s));
}

}  // namespace quarnelite::compact::touchstone
