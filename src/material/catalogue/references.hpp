#pragma once
// The literature the catalogue rests on and the data it knows of but does not
// carry yet: two static tables and the records made from them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnelite::material::catalogue {

// Where numbers are: the key of one of the entry's references and a place in it.
struct Source {
  std::string key;       // "brenvaud-1965"
  std::string location;  // "Eq. (1), Table I"
  bool operator==(const Source&) const = default;
};

// One literature reference (a copy of a row of the reference table).
struct Reference {
  std::string key;       // surnames and year joined by hyphens
  std::string citation;  // authors, journal, volume, page, year
  std::string title;     // empty where not known for certain
  std::string doi;       // without a resolver prefix; empty where not known for certain
  std::string url;       // a free copy, or empty
  bool operator==(const Reference&) const = default;
};

// Data the catalogue knows of but does not carry yet.
struct Missing {
  std::string quantity;
  std::string note;  // "from {source}, coming" or "coming when a measurement is published"
  bool operator==(const Missing&) const = default;
};

namespace entries {
// A Source with copies of both texts.
Source src(std::string_view key, std::string_view location);
}  // namespace entries

namespace references {
// One Reference per key, in the order of `keys`, each copied from the first
// table row whose key is byte-equal. An unknown key is a broken invariant of
// the catalogue's own data: panics with "no reference {key}".
std::vector<Reference> references(const std::vector<std::string_view>& keys);
// Every key of the reference table, in table order.
std::vector<std::string_view> keys();
}  // namespace references

namespace coming {

// A row of the table of data still to come, without its material id.
struct Coming {
  std::string quantity;
  std::string source;  // short "authors year" text, or empty
  std::string citation;
  std::string doi;
  std::string note;
  std::uint8_t kind = 0;
  bool operator==(const Coming&) const = default;
};

// The rows whose material id equals `material` byte for byte, in table order.
std::vector<Coming> of(std::string_view material);
// One Missing per row, in order.
std::vector<Missing> missing(std::vector<Coming> rows);

}  // namespace coming
}  // namespace quarnelite::material::catalogue
