/*
 * Writes a JSON value as compact text with object members in ascending name order, without
 * recursion. The open lambda writes a scalar at once, or, for an object or array, writes its
 * opening bracket and pushes a frame. The loop then writes the top frame's next member or element,
 * with a comma before all but the first, or its closing bracket once none is left. compact_sorted
 * runs it into a fresh string.
 */
#include "job/sorted_json.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "format/number.hpp"
#include "job/event.hpp"

namespace quarnelite::job {

// Iterative, so that no depth of a value can exhaust the stack.
void append_compact_sorted(std::string& out, const nlohmann::json& root) {
  struct Frame {
    const nlohmann::json* value;
    // Pointers into the value being written, so that value must outlive the call; they are sorted
    // once, when the object is opened.
    std::vector<std::pair<const std::string*, const nlohmann::json*>> members;  // objects, sorted
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  const auto open = [&](const nlohmann::json& value) {
    switch (value.type()) {
      case nlohmann::json::value_t::object: {
        Frame frame{&value, {}, 0};
        for (auto it = value.begin(); it != value.end(); ++it) frame.members.emplace_back(&it.key(), &it.value());
        std::sort(frame.members.begin(), frame.members.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out.push_back('{');
        stack.push_back(std::move(frame));
        return;
      }
      case nlohmann::json::value_t::array:
        out.push_back('[');
        stack.push_back(Frame{&value, {}, 0});
        return;
      case nlohmann::json::value_t::string: job::append_json_string(out, value.get_ref<const std::string&>()); return;
      case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
      case nlohmann::json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
      case nlohmann::json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
      case nlohmann::json::value_t::number_float: format::append_event_number(out, value.get<double>()); return;
      // Any other type, null included, writes null.
      default: out += "null"; return;
    }
  };
  open(root);
  while (!stack.empty()) {
    // top is not used after open, which may push a frame and move the stack's storage.
    Frame& top = stack.back();
    if (top.value->is_object()) {
      if (top.next == top.members.size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      const auto [key, value] = top.members[top.next++];
      job::append_json_string(out, *key);
      out.push_back(':');
      open(*value);
    } else {
      // For an array, next counts the elements already opened.
      if (top.next == top.value->size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      open((*top.value)[top.next++]);
    }
  }
}

std::string compact_sorted(const nlohmann::json& value) {
  std::string out;
  append_compact_sorted(out, value);
  return out;
}

}  // namespace quarnelite::job
