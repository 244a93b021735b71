#include "gateway/json_text.hpp"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace varnik::gateway {
namespace {

// The keys met so far in one watched object, each with whether its repeat is noted.
using KeySet = std::map<std::string, bool, std::less<>>;

// Builds the value from the parser's events, as the library's own reader does (of a key given
// twice the last value is kept), and notes the keys given twice in the watched objects: the top
// object and the objects of its watched members. Nothing is kept per open value but a pointer,
// and only the watched objects' keys are kept, so work and memory stay linear in the text.
class DocumentBuilder final : public nlohmann::json_sax<json> {
 public:
  DocumentBuilder(std::initializer_list<std::string_view> watched_members, JsonDocument& document)
      : watched_members_(watched_members), document_(document) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t& /*text*/) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) override {
    const std::size_t depth = open_.size();
    const bool top_is_object = top_keys_.has_value();
    json* object = place(json::value_t::object);
    if (depth == 0) {
      top_keys_.emplace();
    } else if (depth == 1 && top_is_object && top_member_) {
      member_keys_.emplace();
      open_member_ = top_member_;
    }
    open_.push_back(object);
    return true;
  }
  bool key(string_t& name) override {
    if (open_.size() == 1 && top_keys_) {
      top_member_ = watched_member(name);
      note(*top_keys_, std::nullopt, name);
    } else if (open_.size() == 2 && member_keys_) {
      note(*member_keys_, open_member_, name);
    }
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() override {
    if (open_.size() == 2) member_keys_.reset();
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) override {
    open_.push_back(place(json::value_t::array));
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();  // the parser's own description of the fault
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Puts a new value where the parser is: the top value, the next element of the open array,
  // or the member whose key came last.
  template <class Value>
  json* place(Value&& value) {
    if (open_.empty()) {
      document_.value = json(std::forward<Value>(value));
      return &document_.value;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<json::array_t&>();
      elements.emplace_back(std::forward<Value>(value));
      return &elements.back();
    }
    *member_ = json(std::forward<Value>(value));
    return member_;
  }
  template <class Value>
  bool put(Value&& value) {
    (void)place(std::forward<Value>(value));
    return true;
  }

  std::optional<std::string_view> watched_member(std::string_view name) const {
    for (const std::string_view member : watched_members_) {
      if (member == name) return member;
    }
    return std::nullopt;
  }
  void note(KeySet& keys, std::optional<std::string_view> member, const std::string& name) {
    const auto [key, first] = keys.try_emplace(name, false);
    if (first || key->second) return;  // a key given a third time adds nothing
    key->second = true;
    document_.repeated.push_back(
        RepeatedKey{member ? std::optional<std::string>(*member) : std::nullopt, name});
  }

  std::initializer_list<std::string_view> watched_members_;
  JsonDocument& document_;
  std::vector<json*> open_;         // the open objects and arrays, the innermost last
  json* member_ = nullptr;          // of the innermost open object: the member whose key came last
  std::optional<KeySet> top_keys_;  // the top value is an object
  std::optional<std::string_view> top_member_;   // the top object's current member, if watched
  std::optional<KeySet> member_keys_;            // a watched member's object is open
  std::optional<std::string_view> open_member_;  // its name
  std::string error_;
};

}  // namespace

Status JsonDocument::refuse_repeated(std::initializer_list<std::string_view> object,
                                     std::span<const std::string_view> keys) const {
  assert(object.size() <= 1);
  const std::optional<std::string_view> member =
      object.size() == 0 ? std::nullopt : std::optional<std::string_view>(*object.begin());
  for (const RepeatedKey& found : repeated) {
    if (found.member != member) continue;
    if (std::find(keys.begin(), keys.end(), found.key) == keys.end()) continue;
    return fail("duplicate field `" + found.key + "`");
  }
  return ok();
}

Result<JsonDocument> parse_json_document(std::string_view text,
                                         std::initializer_list<std::string_view> watched_members) {
  // The library's lexer takes a NUL byte for the end of the text and would read what comes
  // before it as the whole document; a JSON text never holds one.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return fail("[json.exception.parse_error.101] parse error at byte " + std::to_string(nul + 1) +
                ": syntax error - invalid character U+0000 (NUL)");
  }
  JsonDocument document;
  DocumentBuilder builder(watched_members, document);
  try {
    if (!json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.error());
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  return document;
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
