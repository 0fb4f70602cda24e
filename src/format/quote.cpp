#include "format/quote.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "text/utf8.hpp"

namespace quarnelite::format {

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out.append(fmt::format("\\u{{{:x}}}", byte));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string excerpt(std::string_view text) {
  // Fewer bytes than the limit: fewer characters too.
  if (text.size() <= excerpt_length) return std::string(text);
  return excerpt(text, 0).text;
}

Excerpt excerpt(std::string_view line, std::size_t at) {
  constexpr std::size_t width = excerpt_length;
  const auto next = [&](std::size_t offset) { return offset + text::decode_utf8(line, offset).size; };
  // The byte offsets of the last `width` characters before the one at `at`,
  // by character index modulo width + 1: the window starts among them.
  std::size_t starts[width + 1];
  std::size_t index = 0, offset = 0;
  for (; index < at && offset < line.size(); ++index) {
    starts[index % (width + 1)] = offset;
    offset = next(offset);
  }
  const std::size_t fault = index;  // at, or the line's length when at is past it
  // Up to `width` characters from the fault on: the line's length if it ends
  // sooner.
  std::size_t after = 0;
  for (std::size_t o = offset; after < width && o < line.size(); ++after) o = next(o);
  const bool ends_soon = after < width;
  const std::size_t length = ends_soon ? fault + after : 0;  // known only when the line ends soon
  std::size_t first = fault > width / 2 ? fault - width / 2 : 0;
  if (ends_soon) first = std::min(first, length > width ? length - width : 0);
  starts[fault % (width + 1)] = offset;
  const std::size_t begin = starts[first % (width + 1)];
  std::size_t end = begin;
  std::size_t count = 0;
  for (; count < width && end < line.size(); ++count) end = next(end);
  Excerpt out;
  if (first > 0) out.text = "…";
  out.text.append(line.substr(begin, end - begin));
  if (end < line.size()) out.text += "…";
  out.caret = (first > 0 ? 1 : 0) + (fault - first);
  return out;
}

}  // namespace quarnelite::format
