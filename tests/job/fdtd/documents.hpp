#pragma once
// Test support: one job document written in the other two formats. The task
// tree that a TOML job reads into is written back as a JSON text and as a
// block-style YAML text, so that one table of cases drives all three
// readers. JSON has no NaN or infinity: a tree holding one has no JSON form.
#include <cmath>
#include <optional>
#include <string>

#include "format/number.hpp"
#include "run/value.hpp"

namespace quarnelite::job::fdtd::testing {

// A double-quoted string with JSON's escapes, which YAML reads alike.
inline std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A float that both readers keep as a float: "20.0", "1e-8"; YAML's .nan and
// .inf for the non-finite ones.
inline std::string yaml_float(double x) {
  if (std::isnan(x)) return ".nan";
  if (std::isinf(x)) return x > 0 ? ".inf" : "-.inf";
  return format::event_number(x);
}

inline bool finite_tree(const run::Value& value) {
  if (const double* x = value.get_if<double>()) return std::isfinite(*x);
  if (const run::Array* array = value.get_if<run::Array>()) {
    for (const run::Value& v : *array) if (!finite_tree(v)) return false;
  }
  if (const run::Table* table = value.get_if<run::Table>()) {
    for (const auto& [key, v] : *table) if (!finite_tree(v)) return false;
  }
  return true;
}

// {"name": name, "task": task}; none when the task holds a non-finite float.
inline std::optional<std::string> json_job(const std::string& name, const run::Table& task) {
  if (!finite_tree(run::Value(task))) return std::nullopt;
  return "{\"name\": " + quoted(name) + ", \"task\": " + run::to_json(run::Value(task)) + "}";
}

inline std::string yaml_scalar(const run::Value& value) {
  if (const auto* s = value.get_if<std::string>()) return quoted(*s);
  if (const auto* d = value.get_if<run::Datetime>()) return quoted(d->text);
  if (const auto* i = value.get_if<std::int64_t>()) return std::to_string(*i);
  if (const auto* x = value.get_if<double>()) return yaml_float(*x);
  if (const auto* b = value.get_if<bool>()) return *b ? "true" : "false";
  if (const auto* a = value.get_if<run::Array>()) {
    std::string out = "[";
    for (std::size_t k = 0; k < a->size(); ++k) out += (k ? ", " : "") + yaml_scalar((*a)[k]);
    return out + "]";
  }
  std::string out = "{";  // a table inside a flow list: a flow mapping
  bool first = true;
  for (const auto& [key, item] : *value.get_if<run::Table>()) {
    out += (first ? "" : ", ") + quoted(key) + ": " + yaml_scalar(item);
    first = false;
  }
  return out + "}";
}

// Tables as blocks; lists of tables as blocks of "- " items; other lists flow.
inline void yaml_block(std::string& out, const run::Table& table, const std::string& indent) {
  for (const auto& [key, value] : table) {
    out += indent + quoted(key) + ":";
    const run::Table* sub = value.get_if<run::Table>();
    const run::Array* list = value.get_if<run::Array>();
    const bool of_tables = list && !list->empty() && list->front().is<run::Table>() &&
                           !list->front().get_if<run::Table>()->empty();
    if (sub && !sub->empty()) {
      out += "\n";
      yaml_block(out, *sub, indent + "  ");
    } else if (of_tables) {
      out += "\n";
      for (const run::Value& item : *list) {
        if (const run::Table* t = item.get_if<run::Table>(); t && !t->empty()) {
          std::string body;
          yaml_block(body, *t, indent + "    ");
          out += indent + "  - " + body.substr(indent.size() + 4);
        } else {
          out += indent + "  - " + yaml_scalar(item) + "\n";
        }
      }
    } else {
      out += " " + yaml_scalar(value) + "\n";
    }
  }
}

inline std::string yaml_job(const std::string& name, const run::Table& task) {
  std::string out = "name: " + quoted(name) + "\ntask:\n";
  yaml_block(out, task, "  ");
  return out;
}

}  // namespace quarnelite::job::fdtd::testing
