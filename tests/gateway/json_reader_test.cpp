// The JSON reader of request bodies and WebSocket messages costs memory linear in its input,
// whatever the input's shape: the bytes it allocates are counted (this program replaces the
// global allocation functions), for each shape at one size and at twice that size.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "gateway/json_text.hpp"
#include "gateway/records.hpp"
#include "gateway/ws_message.hpp"

namespace {

// Counts the bytes allocated by this thread while armed.
thread_local bool counting = false;
thread_local std::size_t allocated = 0;

void* allocate(std::size_t size) {
  if (counting) allocated += size;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}

namespace varnik::gateway {
namespace {

// The bytes `read` allocates (freed or not) while it runs.
std::size_t allocated_by(const std::function<void()>& read) {
  allocated = 0;
  counting = true;
  read();
  counting = false;
  return allocated;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// `"k":1` `times` times, separated by commas.
std::string repeated_members(std::size_t times) {
  std::string out = repeat("\"k\":1,", times);
  out.pop_back();
  return out;
}

// A text send whose ignored member `m` holds `n` nested objects around one with `n` copies of a
// key: every copy is a key given twice, `n` levels down.
std::string deep_repeats(std::size_t n) {
  return R"({"targetType":"user","targetId":"u","content":"x","m":)" + repeat(R"({"a":)", n) + "{" +
         repeated_members(n) + "}" + repeat("}", n) + "}";
}

struct Shape {
  const char* name;
  std::function<std::string(std::size_t)> body;
  // How the body is read: as the text send routes read theirs, or as a WebSocket message.
  bool websocket = false;
};

const Shape kShapes[] = {
    {"repeats deep in an ignored member", deep_repeats},
    {"repeats deep in a message's ignored member",
     [](std::size_t n) {
       return R"({"type":"sendMessage","request_id":"r","payload":{"targetType":"user",)"
              R"("targetId":"u","content":"x","m":)" +
              repeat(R"({"a":)", n) + "{" + repeated_members(n) + "}" + repeat("}", n) + "}}";
     },
     true},
    {"repeats in the payload",
     [](std::size_t n) {
       return R"({"type":"sendMessage","request_id":"r","payload":{)" + repeated_members(n) + "}}";
     },
     true},
    {"repeats in the top object", [](std::size_t n) { return "{" + repeated_members(n) + "}"; }},
    {"many short keys",
     [](std::size_t n) {
       std::string out = "{";
       for (std::size_t i = 0; i < n; ++i) out += "\"" + std::to_string(i) + "\":1,";
       out.back() = '}';
       return out;
     }},
    {"deep arrays", [](std::size_t n) { return repeat("[", n) + repeat("]", n); }},
    {"deep objects", [](std::size_t n) { return repeat(R"({"":)", n) + "1" + repeat("}", n); }},
    {"many empty objects",
     [](std::size_t n) {
       std::string out = "[" + repeat("{},", n);
       out.back() = ']';
       return out;
     }},
    {"many empty arrays",
     [](std::size_t n) {
       std::string out = "[" + repeat("[],", n);
       out.back() = ']';
       return out;
     }},
};

TEST(GatewayJsonReader, AllocatesInProportionToItsInputWhateverTheShape) {
  constexpr std::size_t kSize = 500;
  for (const Shape& shape : kShapes) {
    const auto read = [&](const std::string& body) {
      return allocated_by([&] {
        if (shape.websocket) {
          (void)read_ws_message(body);
        } else {
          (void)parse_json_document(body);
        }
      });
    };
    const std::string small = shape.body(kSize);
    const std::string large = shape.body(2 * kSize);
    const std::size_t at_small = read(small);
    const std::size_t at_large = read(large);
    // Twice the input costs about twice the memory (four times, were it quadratic), and a few
    // dozen bytes for each byte read at most.
    EXPECT_LT(static_cast<double>(at_large), 2.5 * static_cast<double>(at_small)) << shape.name;
    EXPECT_LT(at_large, 64 * large.size()) << shape.name;
  }
}

// Keys given twice count only in the objects whose keys a record reads.
TEST(GatewayJsonReader, RepeatsCountOnlyWhereARecordReadsKeys) {
  const auto send_refusal = [](const std::string& body) -> std::string {
    auto parsed = parse_json_document(body);
    if (!parsed) return "unparsed";
    Status once = parsed->refuse_repeated({}, SendMessageRequest::keys);
    return once ? "" : once.error();
  };
  EXPECT_EQ(send_refusal(R"({"targetId":"a","content":"x","targetId":"b"})"),
            "duplicate field `targetId`");
  EXPECT_EQ(send_refusal(R"({"m":1,"content":"x","m":2})"), "");
  EXPECT_EQ(send_refusal(deep_repeats(3)), "");
  EXPECT_EQ(send_refusal(R"([{"targetId":"a","targetId":"b"}])"), "");
  EXPECT_EQ(send_refusal(R"({"m":{"targetId":"a","targetId":"b"}})"), "");

  const auto message_error = [](const std::string& text) -> std::string {
    auto message = read_ws_message(text);
    return message ? "" : message.error();
  };
  const std::string payload = R"("payload":{"targetType":"user","targetId":"u","content":"x")";
  EXPECT_EQ(message_error(R"({"type":"sendMessage","request_id":"r",)" + payload + "}}"), "");
  EXPECT_EQ(
      message_error(R"({"type":"sendMessage","request_id":"r",)" + payload + R"(,"content":"y"}})"),
      "duplicate field `content`");
  EXPECT_EQ(message_error(R"({"type":"sendMessage","request_id":"r",)" + payload +
                          R"(,"m":{"content":"y","content":"z"}}})"),
            "");
  EXPECT_EQ(message_error(R"({"type":"sendMessage","request_id":"r","x":{"content":"y",)"
                          R"("content":"z"},)" +
                          payload + "}}"),
            "");
  // The last of two payloads is the one read; a repeated payload is refused anyway.
  EXPECT_EQ(
      message_error(R"({"type":"sendMessage","request_id":"r",)" + payload + "}," + payload + "}}"),
      "duplicate field `payload`");
}

// The document is the value the library's own reader gives.
TEST(GatewayJsonReader, GivesTheLibrarysValueAndErrors) {
  const std::string texts[] = {
      R"({"a":[1,-2,3.5,{"b":null,"b":true}],"a":"last","c":{"d":[]},"e":18446744073709551615})",
      R"([[],{},"x",false])", R"("text")", "12", "  {\"a\" : 1 }  "};
  for (const std::string& text : texts) {
    auto parsed = parse_json_document(text, {"a", "c"});
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->value, json::parse(text)) << text;
  }
  for (const std::string text : {"{\"a\":1} x", "{\"a\":", "[1,]", "", "{\"a\":\"\xff\"}"}) {
    auto parsed = parse_json_document(text);
    ASSERT_FALSE(parsed) << text;
    std::string expected;
    try {
      const json unread = json::parse(text);
      ADD_FAILURE() << "parsed: " << unread.dump();
    } catch (const json::exception& e) {
      expected = e.what();
    }
    EXPECT_EQ(parsed.error(), expected) << text;
  }
}

// The library's lexer ends the text at a NUL byte; the reader refuses one wherever it stands, so
// nothing after it goes unread.
TEST(GatewayJsonReader, ARawNulByteMakesTheTextInvalid) {
  using namespace std::string_literals;
  const std::string texts[] = {
      "{\"a\":1}\0"s, "{\"a\":1}\0{\"b\":2}"s, "\0{\"a\":1}"s, "{\"a\":1\0}"s, "{\"a\":\"x\0y\"}"s,
      "[1,\0 2]"s,    "{\"a\":1} \0 \t\r\n"s,  "\0"s,
  };
  for (const std::string& text : texts) {
    auto parsed = parse_json_document(text);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(text);
    EXPECT_NE(parsed.error().find("U+0000"), std::string::npos) << parsed.error();
  }
  // Escaped, it is a character like any other.
  auto escaped = parse_json_document(R"({"a":"x\u0000y"})");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->value["a"], "x\0y"s);
}

}  // namespace
}  // namespace varnik::gateway
