#include "format/quote.hpp"

#include <fmt/format.h>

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
  std::size_t end = 0;
  for (std::size_t count = 0; count < excerpt_length && end < text.size(); ++count)
    end += text::decode_utf8(text, end).size;
  if (end == text.size()) return std::string(text);
  std::string out(text.substr(0, end));
  out += "…";
  return out;
}

}  // namespace quarnelite::format
