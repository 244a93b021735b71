// The scan for the call an unreadable page message came from.

#include "platform/page_call_scan.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnik::platform {
namespace {

TEST(PageCallScanTest, FindsTheTopLevelIdAndPageWhateverTheRestHolds) {
  struct Case {
    std::string text;
    std::optional<ScannedCall> call;
  };
  const std::vector<Case> cases = {
      // as the bridge script writes them: the id and the token after the arguments
      {R"({"kind":"invoke","cmd":"save","args":{"text":"\ud83d"},"id":12,"page":"9f0c"})",
       ScannedCall{12, "9f0c"}},
      {" \n{ \"id\" : -3 , \"page\" : \"ab\" }", ScannedCall{-3, "ab"}},
      // ids and tokens inside the arguments, their strings and their arrays are not the call's
      {R"({"args":{"id":1,"page":"x","list":[{"id":2}]},"s":"\"id\":3","id":4})",
       ScannedCall{4, ""}},
      {R"({"args":["\\",{"id":9}],"id":5,"page":"p"})", ScannedCall{5, "p"}},
      // the last of duplicate members, as the JSON reader takes them
      {R"({"id":1,"page":"a","id":2,"page":"b"})", ScannedCall{2, "b"}},
      {R"({"id":1,"id":"two"})", std::nullopt},
      // a token written with escapes is not taken as written
      {R"({"id":1,"page":"a\u0062"})", ScannedCall{1, ""}},
      // a message cut short still names its call when the id came before the cut
      {R"({"id":7,"page":"p","args":{"text":"never ends)", ScannedCall{7, "p"}},
      {R"({"id":9223372036854775807})", ScannedCall{9223372036854775807, ""}},
      // no integer id, or no object
      {R"({"id":1.5})", std::nullopt},
      {R"({"id":1e3})", std::nullopt},
      {R"({"id":9223372036854775808})", std::nullopt},
      {R"({"id":-})", std::nullopt},
      {R"({"id":"1"})", std::nullopt},
      {R"({"kind":"emit","event":"e"})", std::nullopt},
      {R"([{"id":1}])", std::nullopt},
      {R"("id":1)", std::nullopt},
      {R"({"args":{"id":1}})", std::nullopt},
      {R"({"args":{"id":1})", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
      {"{\"", std::nullopt},
      {"{\"id\":", std::nullopt},
      // what follows the object is not the message's
      {R"({"a":1} {"id":2})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scan_page_call(c.text), c.call);
  }
}

// Deep nesting and long strings cost the scan one pass and no stack.
TEST(PageCallScanTest, HostileShapesAreReadInOnePass) {
  const std::size_t deep = 1'000'000;
  std::string nested =
      "{\"args\":" + std::string(deep, '[') + std::string(deep, ']') + ",\"id\":3,\"page\":\"p\"}";
  EXPECT_EQ(scan_page_call(nested), (ScannedCall{3, "p"}));
  const std::string unclosed = "{\"args\":" + std::string(deep, '{') + "\"id\":1";
  EXPECT_EQ(scan_page_call(unclosed), std::nullopt);
  const std::string escapes = "{\"s\":\"" + std::string(deep, '\\') + "\",\"id\":2}";
  EXPECT_EQ(scan_page_call(escapes), (ScannedCall{2, ""}));
}

}  // namespace
}  // namespace varnik::platform
