#pragma once

// JSON in and out of the gateway: parsing that notes every key given twice in the objects whose
// keys a record reads (the top object, and those of its members named by the caller), so that
// a record refuses a repeated key among the keys it reads and ignores one among the members it
// does not read; compact or pretty dumping that replaces invalid UTF-8 instead of throwing.
// Parsing costs time and memory linear in the text's size, whatever its shape.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::gateway {

using nlohmann::json;
using nlohmann::ordered_json;

// A key found twice in one of the objects watched while parsing: `member` names the top
// object's member that holds it (none: the top object itself).
struct RepeatedKey {
  std::optional<std::string> member;
  std::string key;
};

// A syntactically valid JSON text (of a key given twice, the last value is kept) and the keys
// that were given more than once in the watched objects, each once, in the order found.
struct JsonDocument {
  json value;
  std::vector<RepeatedKey> repeated;

  // "duplicate field `<key>`" for the first key of `keys` given twice in the object reached
  // through the member names `object`: none (the top value) or one that was watched.
  Status refuse_repeated(std::initializer_list<std::string_view> object,
                         std::span<const std::string_view> keys) const;
};

// Parses `text`; nothing but white space may follow the value. Keys given twice are noted in
// the top value when it is an object, and in the objects that are its members named in
// `watched_members` (e.g. "payload"); nowhere else. The error is the parser's description of a
// syntax fault. A raw NUL byte anywhere makes the text invalid.
Result<JsonDocument> parse_json_document(
    std::string_view text, std::initializer_list<std::string_view> watched_members = {});

std::string dump_compact(const json& value);
std::string dump_compact(const ordered_json& value);
std::string dump_pretty(const ordered_json& value);

}  // namespace varnik::gateway
