#pragma once

// JSON in and out of the gateway: parsing that refuses a key given twice in one object, and
// compact or pretty dumping that replaces invalid UTF-8 instead of throwing.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::gateway {

using nlohmann::json;
using nlohmann::ordered_json;

// A syntactically valid JSON text, and the first key found twice in one of its objects.
struct JsonDocument {
  json value;
  std::optional<std::string> duplicate_key;
};

// Parses `text`; nothing but white space may follow the value. The error is the parser's
// description of a syntax fault.
Result<JsonDocument> parse_json_document(std::string_view text);

// As parse_json_document, and a key given twice is a fault too: "duplicate field `<key>`".
Result<json> parse_json(std::string_view text);

std::string dump_compact(const json& value);
std::string dump_compact(const ordered_json& value);
std::string dump_pretty(const ordered_json& value);

}  // namespace varnik::gateway
