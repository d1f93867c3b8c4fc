/*
 * Parses JSON text into a JsonValue tree with a recursive-descent Reader that advances one index
 * over a borrowed string. Value looks at the first non-space character and hands off to Object,
 * Array, String, a literal or Number, and the container readers call Value again for each nested
 * item. ParseJson succeeds only when one value is read and nothing but whitespace follows it.
 * JsonValue::operator[] answers absent keys with one shared null value, so lookups can be chained.
 */
#include "json_value.h"

#include <cctype>
#include <cstdlib>

namespace clitest {
namespace {

class Reader {
 public:
  // Keeps a reference to the text, so the string must outlive the reader; ParseJson's local reader
  // satisfies this.
  explicit Reader(const std::string& text) : s_(text) {}

  bool Value(JsonValue* v) {
    Space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') return Object(v);
    if (c == '[') return Array(v);
    if (c == '"') {
      v->type = JsonValue::Type::kString;
      return String(&v->text);
    }
    if (Word("true")) return Set(v, JsonValue::Type::kBool, true);
    if (Word("false")) return Set(v, JsonValue::Type::kBool, false);
    if (Word("null")) return Set(v, JsonValue::Type::kNull, false);
    // Anything that is not a container, string or literal is tried as a number. Number fails when
    // no character matches, so input such as "x" is rejected.
    return Number(v);
  }

  bool AtEnd() {
    Space();
    return at_ == s_.size();
  }

 private:
  static bool Set(JsonValue* v, JsonValue::Type type, bool b) {
    v->type = type;
    v->boolean = b;
    return true;
  }

  void Space() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }

  bool Word(const char* word) {
    const std::string w(word);
    // compare clamps its count at the end of the text, so a truncated "tru" compares unequal. The
    // character after the word is not checked, so "truex" reads true and then fails at AtEnd or at
    // the next Take.
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  bool Take(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool Number(JsonValue* v) {
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // Collects a loose run of number characters and leaves the real check to strtod. For "1-2" the
    // whole span is collected, strtod stops after "1", and the end check fails.
    while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) ||
                               s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E' ||
                               s_[at_] == '+' || s_[at_] == '-')) {
      ++at_;
    }
    if (at_ == start) return false;
    const std::string text = s_.substr(start, at_ - start);
    char* end = nullptr;
    v->number = std::strtod(text.c_str(), &end);
    v->type = JsonValue::Type::kNumber;
    return end == text.c_str() + text.size();
  }

  static void PutUtf8(std::string* out, unsigned code) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | code >> 6);
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xE0 | code >> 12);
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (at_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // raw control characters are not allowed
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      if (e == 'u') {
        if (at_ + 4 > s_.size()) return false;
        const std::string hex = s_.substr(at_, 4);
        at_ += 4;
        char* end = nullptr;
        const unsigned code = static_cast<unsigned>(std::strtoul(hex.c_str(), &end, 16));
        // Rejects a group that strtoul stops reading before its fourth character, such as "12G4".
        if (end != hex.c_str() + 4) return false;
        PutUtf8(out, code);
      } else if (e == 'n') {
        *out += '\n';
      } else if (e == 't') {
        *out += '\t';
      } else if (e == '"' || e == '\\' || e == '/') {
        *out += e;
      } else {
        return false;
      }
    }
    return false;
  }

  bool Array(JsonValue* v) {
    v->type = JsonValue::Type::kArray;
    // Consumes the bracket that Value only looked at.
    Take('[');
    if (Take(']')) return true;
    do {
      v->items.emplace_back();
      if (!Value(&v->items.back())) return false;
    } while (Take(','));
    return Take(']');
  }

  bool Object(JsonValue* v) {
    v->type = JsonValue::Type::kObject;
    Take('{');
    // An empty object is accepted. Otherwise each key must be a string followed by a colon, and a
    // trailing comma fails because String then finds no opening quote.
    if (Take('}')) return true;
    do {
      std::string key;
      Space();
      if (!String(&key) || !Take(':') || !Value(&v->fields[key])) return false;
    } while (Take(','));
    return Take('}');
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // One static instance with the default null type, shared by every miss; its address stays valid
  // for the whole program.
  static const JsonValue kMissing;
  const auto found = fields.find(key);
  return found == fields.end() ? kMissing : found->second;
}

std::optional<JsonValue> ParseJson(const std::string& text) {
  Reader reader(text);
  JsonValue value;
  // Trailing non-space text after a complete value, as in "1 2", makes the whole parse fail.
  if (!reader.Value(&value) || !reader.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace clitest
