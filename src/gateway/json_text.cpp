#include "gateway/json_text.hpp"

#include <set>
#include <vector>

namespace varnik::gateway {

Result<JsonDocument> parse_json_document(std::string_view text) {
  std::vector<std::set<std::string>> keys;
  std::string duplicate;
  const json::parser_callback_t track = [&](int /*depth*/, json::parse_event_t event,
                                            json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys.empty() && parsed.is_string() &&
            !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  json value;
  try {
    value = json::parse(text.begin(), text.end(), track);
  } catch (const json::exception& e) {
    return fail(e.what());  // the parser's own description of the fault
  }
  JsonDocument out{std::move(value), std::nullopt};
  if (!duplicate.empty()) out.duplicate_key = std::move(duplicate);
  return out;
}

Result<json> parse_json(std::string_view text) {
  auto parsed = parse_json_document(text);
  if (!parsed) return parsed.take_error();
  if (parsed->duplicate_key) return fail("duplicate field `" + *parsed->duplicate_key + "`");
  return std::move(parsed->value);
}

std::string dump_compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
std::string dump_compact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
std::string dump_pretty(const ordered_json& value) {
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace varnik::gateway
