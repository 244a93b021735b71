#include "gateway/json_text.hpp"

#include <algorithm>
#include <set>

namespace varnik::gateway {
namespace {

// One open object or array while parsing.
struct OpenValue {
  bool array = false;
  std::string last_key;  // of an object: the member being read
  std::set<std::string, std::less<>> keys;
};

}  // namespace

Status JsonDocument::refuse_repeated(std::initializer_list<std::string_view> object,
                                     std::span<const std::string_view> keys) const {
  for (const RepeatedKey& found : repeated) {
    if (std::find(keys.begin(), keys.end(), found.key) == keys.end()) continue;
    if (!std::equal(found.object.begin(), found.object.end(), object.begin(), object.end(),
                    [](const std::optional<std::string>& name, std::string_view wanted) {
                      return name && *name == wanted;
                    })) {
      continue;
    }
    return fail("duplicate field `" + found.key + "`");
  }
  return ok();
}

Result<JsonDocument> parse_json_document(std::string_view text) {
  std::vector<OpenValue> open;
  std::vector<RepeatedKey> repeated;
  // The names leading from the top value to the innermost open one (none for an array element).
  const auto place = [&] {
    std::vector<std::optional<std::string>> names;
    for (std::size_t i = 0; i + 1 < open.size(); ++i) {
      names.push_back(open[i].array ? std::nullopt : std::optional<std::string>(open[i].last_key));
    }
    return names;
  };
  const json::parser_callback_t track = [&](int /*depth*/, json::parse_event_t event,
                                            json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        open.push_back(OpenValue{event == json::parse_event_t::array_start, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open.empty() && parsed.is_string()) {
          OpenValue& current = open.back();
          current.last_key = parsed.get<std::string>();
          if (!current.keys.insert(current.last_key).second) {
            repeated.push_back(RepeatedKey{place(), current.last_key});
          }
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
  return JsonDocument{std::move(value), std::move(repeated)};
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
