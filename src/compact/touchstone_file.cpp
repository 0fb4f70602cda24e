// Touchstone files on disk: reading one whole (the port count may come from
// its name), and replacing one atomically.
#include <string>

#include "compact/touchstone.hpp"
#include "compact/touchstone_reader.hpp"
#include "error/try.hpp"
#include "file/whole_file.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace quarnelite::compact::touchstone {
namespace {

// s<digits>p, optionally s+<digits>p, in any case; a count of 0 or beyond 64
// bits gives none.
std::optional<std::uint64_t> ports_from_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = component.rfind('.');
  // No dot, or only a leading one as in ".s2p", gives no count.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view written = component.substr(dot + 1);
  // The extension is checked as UTF-8 before lower-casing; bytes that aren't UTF-8 give no count.
  if (!text::valid_utf8(written)) return std::nullopt;
  const std::string ext = text::ascii_lower(written);
  if (ext.size() < 3 || ext.front() != 's' || ext.back() != 'p') return std::nullopt;
  // The digits between "s" and "p": "Amp.S2P" lowers to "s2p" and gives 2; positive_count takes a
  // leading "+" and refuses 0.
  return positive_count(std::string_view(ext).substr(1, ext.size() - 2));
}

}  // namespace

namespace {

Result<Touchstone> read_into(std::string_view path, std::vector<Complex>* flat, Frequencies rule) {
  const std::string shown(path);
  QUARNELITE_ASSIGN_OR_RETURN(const auto content, file::read_regular(shown));
  // `true` asks parse to check UTF-8; messages name the path as the caller wrote it.
  return parse(content, ports_from_name(path), shown, flat, true, rule);
}

}  // namespace

Result<Touchstone> Touchstone::read(std::string_view path, Frequencies rule) {
  // No flat array: each frequency's matrix stays in the record.
  return read_into(path, nullptr, rule);
}

Result<Touchstone::Flat> Touchstone::read_flat(std::string_view path, Frequencies rule) {
  Flat out;
  // `out.values` is passed down, so the parse fills the flat array while the record is built.
  QUARNELITE_ASSIGN_OR_RETURN(out.record, read_into(path, &out.values, rule));
  return out;
}

Status Touchstone::write_file(std::string_view path, std::optional<unsigned> significant_digits) const {
  QUARNELITE_ASSIGN_OR_RETURN(const auto content, write(significant_digits));
  // A failure to produce the text returns before any file is touched.
  return file::replace(std::string(path), content);
}

}  // namespace quarnelite::compact::touchstone
