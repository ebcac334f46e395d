// A small JSON reader for the tests of korvax6-dump: parses a whole document strictly
// (objects, arrays, strings with escapes, numbers, true/false/null) into a value tree.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct json_value {
  enum kind_type { null_kind, bool_kind, number_kind, string_kind, array_kind, object_kind } kind = null_kind;
  bool flag = false;
  double number = 0;
  std::string text;                // strings: \u00XX escapes give the byte XX
  std::vector<json_value> items;   // arrays, and object values in member order
  std::vector<std::string> keys;   // object keys, parallel to items

  const json_value* find(const std::string& key) const {
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == key) return &items[k];
    return nullptr;
  }
  const json_value& operator[](const std::string& key) const;  // a null value when missing
  long long integer() const { return static_cast<long long>(number); }
};

// The value, or nothing when the text is not exactly one well-formed JSON document.
std::optional<json_value> parse_json(const std::string& text);
