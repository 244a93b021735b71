#pragma once

// The call a page message names when the message cannot be read as JSON (a text the parser
// refuses, such as an escaped lone surrogate): the page still waits for an answer to that call,
// so its id and page token are looked for in the message's top-level object. The scan reads
// the text once, left to right, holding nothing but its place and the nesting depth, whatever
// the text's shape: strings are skipped without being decoded, and only the members of the
// outermost object count (an `id` inside the arguments is not the call's).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnik::platform {

struct ScannedCall {
  std::int64_t id = 0;
  // The page token, empty when the message names none that can be read as it is written.
  std::string page;

  bool operator==(const ScannedCall&) const = default;
};

// The integer `id` and the string `page` members of the object `text` starts with (the last
// of each, as a JSON reader takes duplicate members); none when the text is no object or its
// top level holds no integer `id`.
std::optional<ScannedCall> scan_page_call(std::string_view text);

}  // namespace varnik::platform
