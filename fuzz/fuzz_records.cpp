// The JSON reader of request bodies and every record reader of the gateway: nothing may crash
// or throw, the reader gives the JSON library's own value, and a record read back from its own
// JSON is read again the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "gateway/json_text.hpp"
#include "gateway/records.hpp"

using namespace varnik;
using gateway::json;

namespace {

// Reads `value` as R; a record that has a writer must read back from what it writes.
template <class R>
void read_as(const json& value) {
  auto record = R::read_arg(value);
  if (!record) return;
  if constexpr (requires { record->to_json(); }) {
    const json written = record->to_json();
    const std::string text = gateway::dump_compact(written);
    auto again = gateway::parse_json_document(text);
    fuzz::require(static_cast<bool>(again), "a written record does not parse");
    fuzz::require(again->value == written, "a written record changed on its way through text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = gateway::parse_json_document(input, {"payload"});
  // A JSON text never holds a raw NUL byte; the library's lexer would end the text there.
  if (input.find('\0') != std::string_view::npos) {
    fuzz::require(!parsed, "a text with a raw NUL byte was read");
    return 0;
  }
  // The document is the value the library's own reader gives, or fails as that one does.
  json expected;
  try {
    expected = json::parse(input);
  } catch (const json::exception& e) {
    fuzz::require(!parsed && parsed.error() == e.what(), "the reader's fault differs");
    return 0;
  }
  fuzz::require(parsed && parsed->value == expected, "the document differs from the value");
  const json& value = parsed->value;
  (void)gateway::dump_compact(value);
  read_as<gateway::TargetTypeArg>(value);
  read_as<gateway::GatewaySettings>(value);
  read_as<gateway::GatewaySettingsInput>(value);
  read_as<gateway::SendMessageRequest>(value);
  read_as<gateway::SendMessageResult>(value);
  read_as<gateway::GroupInfo>(value);
  read_as<gateway::TopGroupInfo>(value);
  read_as<gateway::GroupMember>(value);
  read_as<gateway::FrontendSendResponse>(value);
  read_as<gateway::FrontendTopGroupResponse>(value);
  read_as<gateway::FrontendGroupListResponse>(value);
  read_as<gateway::FrontendGroupMemberResponse>(value);
  read_as<gateway::FrontendGatewayEvent>(value);
  return 0;
}
