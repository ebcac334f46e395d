// The strict little JSON reader used to check the output of korvax6-dump: one document,
// no trailing text, \\u escapes for bytes only.
#include "tests/image/json_check.h"

#include <cctype>
#include <cstdlib>
#include <tuple>

namespace {
// The cursor only refers to the text, which must outlive it. A failed parse doesn't move the
// position back, because one failure refuses the whole document.
struct json_cursor {
  const std::string& text;
  std::size_t at = 0;
};

void skip_space(json_cursor& c) {
  // Just the four JSON blanks are skipped; isspace would also let vertical tabs and form feeds
  // through.
  while (c.at < c.text.size() && (c.text[c.at] == ' ' || c.text[c.at] == '\n' || c.text[c.at] == '\t' || c.text[c.at] == '\r'))
    ++c.at;
}

// A failed take consumes blanks only, so the caller can go on to try another character, as the
// loops do with a comma and then the closing bracket.
bool take(json_cursor& c, char ch) {
  skip_space(c);
  if (c.at < c.text.size() && c.text[c.at] == ch) {
    ++c.at;
    return true;
  }
  return false;
}

bool parse_value(json_cursor& c, json_value& out, int depth);

// Characters are appended, so out must come in empty. Running out of text before the closing quote
// is a failure.
bool parse_string(json_cursor& c, std::string& out) {
  if (!take(c, '"')) return false;
  while (c.at < c.text.size()) {
    // As a signed char, a byte of 0x80 or more would be negative and be refused below as a control
    // character.
    const auto ch = static_cast<unsigned char>(c.text[c.at++]);
    if (ch == '"') return true;
    if (ch < 0x20) return false;
    if (ch != '\\') {
      out.push_back(static_cast<char>(ch));
      continue;
    }
    if (c.at >= c.text.size()) return false;
    const char e = c.text[c.at++];
    switch (e) {
      case '"': case '\\': case '/': out.push_back(e); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        if (c.at + 4 > c.text.size()) return false;
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
          const char h = c.text[c.at++];
          if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
          // For 00e9 the code goes 0, 0, 14 and then 14 * 16 + 9 = 233, the byte 0xE9.
          code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
        }
        if (code > 0xFF) return false;  // the tool writes bytes only
        out.push_back(static_cast<char>(code));
        break;
      }
      default: return false;
    }
  }
  return false;
}

bool parse_number(json_cursor& c, double& out) {
  skip_space(c);
  const std::size_t start = c.at;
  if (c.at < c.text.size() && c.text[c.at] == '-') ++c.at;
  // Demanding a digit here keeps out forms that strtod would accept, such as ".5", "inf" and
  // "nan".
  if (c.at >= c.text.size() || !std::isdigit(static_cast<unsigned char>(c.text[c.at]))) return false;
  if (c.text[c.at] == '0' && c.at + 1 < c.text.size() && std::isdigit(static_cast<unsigned char>(c.text[c.at + 1]))) return false;
  // This collects loosely and leaves the grammar to strtod, which has to use up the whole piece:
  // "1-2" is collected, but strtod stops after the 1 and the number is refused.
  while (c.at < c.text.size() && (std::isdigit(static_cast<unsigned char>(c.text[c.at])) || c.text[c.at] == '.' ||
                                  c.text[c.at] == 'e' || c.text[c.at] == 'E' || c.text[c.at] == '+' || c.text[c.at] == '-'))
    ++c.at;
  const std::string digits = c.text.substr(start, c.at - start);
  char* end = nullptr;
  out = std::strtod(digits.c_str(), &end);
  return end == digits.c_str() + digits.size();
}

bool parse_value(json_cursor& c, json_value& out, int depth) {
  // The outermost value has depth 0, so 33 nested arrays parse and a 34th is refused, which bounds
  // the recursion.
  if (depth > 32) return false;
  skip_space(c);
  if (c.at >= c.text.size()) return false;
  const char ch = c.text[c.at];
  if (ch == '{') {
    ++c.at;
    out.kind = json_value::object_kind;
    // The empty object is handled first because the loop insists on a member. That also refuses a
    // trailing comma, as a key must follow each comma.
    if (take(c, '}')) return true;
    do {
      std::string key;
      json_value value;
      if (!parse_string(c, key) || !take(c, ':') || !parse_value(c, value, depth + 1)) return false;
      // Key and value are added only once both have parsed, which keeps the two vectors parallel.
      // Duplicate keys are all kept, and find returns the first.
      out.keys.push_back(key);
      out.items.push_back(value);
    } while (take(c, ','));
    return take(c, '}');
  }
  if (ch == '[') {
    ++c.at;
    out.kind = json_value::array_kind;
    if (take(c, ']')) return true;
    do {
      json_value value;
      if (!parse_value(c, value, depth + 1)) return false;
      out.items.push_back(value);
    } while (take(c, ','));
    return take(c, ']');
  }
  if (ch == '"') {
    out.kind = json_value::string_kind;
    return parse_string(c, out.text);
  }
  for (const auto& [word, kind, flag] : {std::tuple{"true", json_value::bool_kind, true},
                                         std::tuple{"false", json_value::bool_kind, false},
                                         std::tuple{"null", json_value::null_kind, false}}) {
    const std::string w = word;
    // What follows the word isn't checked here: in "truex" the x is left for the caller, which
    // finds no comma, bracket or end of text.
    if (c.text.compare(c.at, w.size(), w) == 0) {
      c.at += w.size();
      out.kind = kind;
      out.flag = flag;
      return true;
    }
  }
  out.kind = json_value::number_kind;
  return parse_number(c, out.number);
}
}  // namespace

const json_value& json_value::operator[](const std::string& key) const {
  // One shared null value serves all missing keys. It has no keys itself, so chained lookups
  // through a missing member also end in null.
  static const json_value missing;
  const json_value* value = find(key);
  return value ? *value : missing;
}

std::optional<json_value> parse_json(const std::string& text) {
  json_cursor c{text};
  json_value value;
  if (!parse_value(c, value, 0)) return std::nullopt;
  skip_space(c);
  // Anything but blanks after the first value, such as a second document, makes the whole text
  // invalid.
  if (c.at != text.size()) return std::nullopt;
  return value;
}
