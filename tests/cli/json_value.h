#pragma once

// A small strict JSON reader for checking `orvane info --json`: parses the
// whole text or fails, so invalid output never passes a test.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  const JsonValue& operator[](const std::string& key) const;  // null when missing
};

// Empty when the text is not exactly one JSON value.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace clitest
