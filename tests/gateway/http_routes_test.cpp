// Every HTTP route through curl against the gateway on the memory backend, with the fake
// front end answering through the real command dispatcher.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "gateway/http_head.hpp"
#include "gateway/http_input.hpp"
#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

// With exceptions switched off, a body that is not JSON comes back as a discarded value instead of
// throwing here. ImageUploads relies on this: is_object() is false for such a value, and the test
// can print the raw body.
json body_json(const CurlResult& result) {
  return json::parse(result.body, nullptr, false);
}

// Building the body through the JSON library escapes quotes and control characters in the
// arguments. Nothing checks the values, so tests can pass a blank id or a wrong-case type such as
// "User".
std::string send_body(const std::string& type, const std::string& target,
                      const std::string& content) {
  return json{{"targetType", type}, {"targetId", target}, {"content", content}}.dump();
}

// `extra` is pasted into the command line as it stands, so it must already be shell-quoted. It
// replaces the default bearer header: bearer("wrong") sends a wrong token. curl reads a
// --data-binary value that starts with "@" as a file name, so `body` must not start with one.
CurlResult post_json(GatewayHost& host, const std::string& path, const std::string& body,
                     const std::string& extra = bearer()) {
  return curl("-X POST " + extra + " -H 'Content-Type: application/json' --data-binary " +
              quote(body) + " " + quote(host.url(path)));
}

// A fake front end that answers every send with a result built from the request.
GatewayHost::Responder answer_sends() {
  // Runs for every event the gateway emits and returns the commands to invoke in reply. An empty
  // list leaves the event unanswered, and the waiting HTTP request then runs into its time-out.
  return [](const Emitted& e) -> std::vector<GatewayHost::Answer> {
    if (e.event != "gateway://send-request" && e.event != "gateway://send-image-request") {
      return {};
    }
    // The id ties the answer to the waiting HTTP request, so it has to be echoed unchanged, both
    // in the response and in the result inside it.
    const std::string id = e.payload["requestId"];
    // A pinned-group image send carries a null targetId, which becomes "top" here. The payload is
    // const, so the key itself must be present even when its value is null.
    json result = {
        {"requestId", id},
        {"targetType", e.payload.value("targetType", "group")},
        {"targetId", e.payload["targetId"].is_null() ? json("top") : e.payload["targetId"]},
        {"messageSeq", 7},
        {"clientMsgNo", "c-1"}};
    return {{"gateway_resolve_send_request",
             {{"response", {{"requestId", id}, {"success", true}, {"result", result}}}}}};
  };
}

TEST(GatewayHttp, HealthAndStatusAndTheOrderOfChecks) {
  // The gateway listens although it is disabled; being disabled changes the answers of the routes,
  // not whether a connection is accepted.
  GatewayHost host({.write_settings = true, .enabled = false});
  // /health needs neither a token nor an enabled gateway, so it can serve as a plain liveness
  // probe.
  auto health = curl(quote(host.url("/health")));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"ok"})");

  // The token is valid here, so the 503 can come from nothing but the disabled state.
  auto disabled = curl(bearer() + " " + quote(host.url("/status")));
  EXPECT_EQ(disabled.status, 503);
  EXPECT_EQ(disabled.body, R"({"success":false,"error":"本地网关已禁用"})");

  // The HTTP layer's own checks come before the enabled check.
  auto malformed = post_json(host, "/sendMessage", "{not json");
  EXPECT_EQ(malformed.status, 400);
  // rfind with start position 0 can match at the very beginning and nowhere else, which makes it a
  // starts-with test. It is used wherever the text goes on with details, here the parser's own
  // message.
  EXPECT_EQ(malformed.body.rfind("Failed to parse the request body as JSON: ", 0), 0u);
  // Body and content type are in order and the token is wrong, yet the answer is 503 and not 401:
  // the enabled check runs before the bearer check. Swapping the two would show up here.
  auto valid_wrong_token =
      post_json(host, "/sendMessage", send_body("user", "u1", "hi"), bearer("wrong"));
  EXPECT_EQ(valid_wrong_token.status, 503);
}

TEST(GatewayHttp, BearerCheckCases) {
  GatewayHost host;
  // The rows pin how the header is read. Its name ignores case, but the scheme must be spelled
  // "Bearer" exactly. Spaces around the token are dropped, while one extra non-ASCII character
  // after it makes it a different token. The empty header sends no Authorization at all.
  struct Case {
    std::string header;
    int status;
  } cases[] = {
      {"-H " + quote(std::string("Authorization: Bearer   ") + kToken + "  "), 200},
      {"-H " + quote(std::string("authorization: Bearer ") + kToken), 200},
      {"-H " + quote(std::string("Authorization: bearer ") + kToken), 401},
      {"-H " + quote(std::string("Authorization: Basic ") + kToken), 401},
      {"-H " + quote(std::string("Authorization: ") + kToken), 401},
      {"-H " + quote(std::string("Authorization: Bearer ") + kToken + "é"), 401},
      {"", 401},
  };
  for (const auto& c : cases) {
    auto result = curl(c.header + " " + quote(host.url("/status")));
    EXPECT_EQ(result.status, c.status) << c.header;
    // A missing header, a wrong scheme and a wrong token share one error text, so the caller
    // cannot tell from the answer which of them failed.
    if (c.status == 401) {
      EXPECT_EQ(result.body, R"({"success":false,"error":"缺少或无效的 Bearer Token"})");
    }
  }
  // Before any login, uid and name are JSON null rather than empty strings or absent keys.
  auto status = curl(bearer() + " " + quote(host.url("/status")));
  EXPECT_EQ(
      status.body,
      R"({"success":true,"data":{"authenticatedCount":0,"connectedCount":0,"enabled":true,"name":null,"uid":null}})");
  host.state().uid.set("u\"1");
  host.state().name.set("张三");
  status = curl(bearer() + " " + quote(host.url("/status")));
  EXPECT_EQ(
      status.body,
      R"({"success":true,"data":{"authenticatedCount":0,"connectedCount":0,"enabled":true,"name":"张三","uid":"u\"1"}})");
}

TEST(GatewayHttp, UnknownPathsMethodsAndBrowserRequests) {
  GatewayHost host;
  // No bearer header is sent in this test, so routing and the header checks are shown to answer
  // before any token is asked for. The 404 and 405 answers have an empty body, not the JSON
  // envelope.
  auto unknown = curl(quote(host.url("/nope")));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "");
  auto method = curl("-X POST " + quote(host.url("/health")));
  EXPECT_EQ(method.status, 405);
  EXPECT_EQ(method.body, "");
  // A browser adds Origin to requests made by a page from elsewhere. Such a request gets 403 even
  // on /health, which is otherwise open to everyone.
  auto origin = curl("-H 'Origin: http://evil.example' " + quote(host.url("/health")));
  EXPECT_EQ(origin.status, 403);
  // When a web page's own host name is made to resolve to loopback, the browser still sends that
  // name in Host. Checking the name catches this case, where the connection alone looks local.
  auto rebound = curl("-H 'Host: evil.example' " + quote(host.url("/health")));
  EXPECT_EQ(rebound.status, 403);
  // The application's own origin passes, and Host may be a loopback name without a port.
  auto own = curl("-H 'Origin: varnik://app' -H 'Host: localhost' " + quote(host.url("/health")));
  EXPECT_EQ(own.status, 200);
}

TEST(GatewayHttp, LoopbackHostNames) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},
      {"LocalHost:9000", true},
      {"localhost.", true},
      {"app.LOCALHOST:1", true},
      {" 127.0.0.1:9000 ", true},
      {"127.255.0.01", true},
      {"127.0.0.1.", true},
      {"[::1]:9000", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"", false},
      {"localhost.evil", false},
      {"xlocalhost", false},
      {".localhost.", false},
      {"127.1", false},
      {"127.0.0.256", false},
      {"127.0.0.-1", false},
      {"127.0.0.1.5", false},
      {"127.0..1", false},
      {"128.0.0.1", false},
      {"127.0.0.1000", false},
      {"[::2]", false},
      {"[::1]x", false},
      {"[::1", false},
      {"evil.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gateway::is_loopback_host(c.host), c.loopback) << c.host;
}

TEST(GatewayHttp, AnswerHeads) {
  // The fields are status, reason, version as two digits (11 is HTTP/1.1), keep-alive, content
  // type and body length. A Connection line appears when the choice differs from the version's
  // default: 11 with false gives "close", 10 with true gives "keep-alive", and the other two pairs
  // give none. Version 12 behaves like 11. An empty content type drops its line, but
  // Content-Length stays even at 0.
  const struct {
    gateway::AnswerHead head;
    const char* bytes;
  } cases[] = {
      {{200, "OK", 11, true, "application/json", 15},
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"},
      {{200, "OK", 11, false, "application/json", 2},
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
       "Content-Length: 2\r\n\r\n"},
      {{200, "OK", 10, true, "text/plain; charset=utf-8", 1},
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
       "keep-alive\r\nContent-Length: 1\r\n\r\n"},
      {{200, "OK", 10, false, "image/png", 0},
       "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 0\r\n\r\n"},
      {{404, "Not Found", 11, false, "", 0},
       "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
      {{405, "Method Not Allowed", 11, true, "", 0},
       "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n"},
      {{502, "Bad Gateway", 12, true, "application/json", 1234567},
       "HTTP/1.2 502 Bad Gateway\r\nContent-Type: application/json\r\nContent-Length: "
       "1234567\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(gateway::answer_head(c.head), c.bytes);
}

// Two requests on one connection: the first answer keeps it open, the second closes it.
TEST(GatewayHttp, AnswersOnTheWire) {
  GatewayHost host;
  RawConnection connection(host.port());
  ASSERT_TRUE(connection.open());
  // Both requests go out in one write, before any answer is read. The server therefore has to keep
  // the bytes of the second request that arrive together with the first.
  connection.send(
      "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The comparison covers every byte, so an added header, another header order or a stray byte
  // between the two answers fails it. The 200 has no Connection line because HTTP/1.1 stays open
  // by default.
  EXPECT_EQ(connection.read_all(),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"
            R"({"status":"ok"})"
            "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(connection.closed());
}

TEST(GatewayHttp, TextSendInputChecks) {
  GatewayHost host;
  // `starts` is a prefix, since parser details may follow it. Wrong values in a well-formed record
  // give 400 with the JSON envelope. A wrong shape gives 422, broken JSON 400 and another content
  // type 415, all three as plain text. A content of U+3000 and a space counts as blank, so
  // blankness is not limited to ASCII spaces.
  struct Case {
    std::string path;
    std::string body;
    std::string content_type;
    int status;
    std::string starts;
  } cases[] = {
      {"/sendMessage", send_body("group", "g", "x"), "application/json", 400,
       R"({"success":false,"error":"POST /sendMessage 只接受 targetType=user"})"},
      {"/sendMessage", send_body("group", "  ", "x"), "application/json", 400,
       R"({"success":false,"error":"targetId 不能为空"})"},
      {"/sendMessage", send_body("user", "u", "\u3000 "), "application/json", 400,
       R"({"success":false,"error":"content 不能为空"})"},
      {"/sendGroupMessage", send_body("user", "u", "x"), "application/json", 400,
       R"({"success":false,"error":"POST /sendGroupMessage 只接受 targetType=group"})"},
      {"/sendMessage", send_body("User", "u", "x"), "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {"/sendMessage", R"({"targetType":"user","targetId":"u"})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {"/sendMessage", send_body("user", "u", "x"), "text/plain", 415,
       "Expected request with `Content-Type: application/json`"},
      // A key of the record given twice and an array are bodies of the wrong shape, not
      // malformed JSON.
      {"/sendMessage", R"({"targetType":"user","targetId":"u","content":"x","content":"y"})",
       "application/json", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `content`"},
      {"/sendMessage",
       R"({"targetType":"user","targetId":"u","m":{},"targetId":"v","content":"x"})",
       "application/json", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `targetId`"},
      {"/sendMessage", R"(["user","u","x"])", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {"/sendMessage", R"("text")", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {"/sendMessage", R"({"targetType":"user",)", "application/json", 400,
       "Failed to parse the request body as JSON: "},
  };
  for (const auto& c : cases) {
    // The header is built here rather than through post_json because the content type varies by
    // row.
    auto result = curl("-X POST " + bearer() + " -H " + quote("Content-Type: " + c.content_type) +
                       " --data-binary " + quote(c.body) + " " + quote(host.url(c.path)));
    EXPECT_EQ(result.status, c.status) << c.body;
    EXPECT_EQ(result.body.rfind(c.starts, 0), 0u) << result.body;
  }
  // A raw NUL byte ends no JSON text: what follows it is not ignored, the body is malformed,
  // with the token or without it.
  std::ofstream(host.chat_dir() / "nul.json", std::ios::binary)
      << send_body("user", "u", "x") << std::string(1, '\0') << "anything";
  // The body goes through a file because a command-line argument ends at its first NUL byte. The
  // round with an empty string sends no Authorization header and still gets 400, not 401: the JSON
  // body is parsed before the token is looked at.
  for (const std::string& authorization : {bearer(), std::string()}) {
    auto result = curl("-X POST " + authorization + " -H 'Content-Type: application/json' " +
                       "--data-binary @" + quote((host.chat_dir() / "nul.json").string()) + " " +
                       quote(host.url("/sendMessage")));
    EXPECT_EQ(result.status, 400) << authorization;
    EXPECT_EQ(result.body.rfind("Failed to parse the request body as JSON: ", 0), 0u)
        << result.body;
  }
  // None of the refused requests may have reached the front end, so an event emitted before the
  // checks were complete would be caught here.
  EXPECT_TRUE(host.emitted().empty());
  // Over the 2 MiB limit.
  const std::string big = send_body("user", "u", std::string(2 * 1024 * 1024, 'a'));
  // A text this long does not fit into one command-line argument on common systems, so curl reads
  // it from a file. The stream is a temporary and is closed at the end of the statement, before
  // curl opens the file.
  std::ofstream(host.chat_dir() / "big.json") << big;
  auto large =
      curl("-X POST " + bearer() + " -H 'Content-Type: application/json' --data-binary @" +
           quote((host.chat_dir() / "big.json").string()) + " " + quote(host.url("/sendMessage")));
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(large.body.rfind("Failed to buffer the request body: ", 0), 0u);
}

TEST(GatewayHttp, TextSendRoundTripsWithTheFrontEnd) {
  GatewayHost host;
  // The responder has to be in place before the request: the HTTP call does not return until the
  // front end has answered or the time-out has passed.
  host.respond(answer_sends());
  auto sent = post_json(host, "/sendMessage", send_body("user", "u1", "  hello"));
  ASSERT_EQ(sent.status, 200) << sent.body;
  const auto events = host.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "main");
  EXPECT_EQ(events[0].event, "gateway://send-request");
  // Trimming serves the blank check alone; the text that is sent keeps its leading spaces.
  EXPECT_EQ(events[0].payload["content"], "  hello");  // untrimmed
  const std::string id = events[0].payload["requestId"];
  // The id has the form of a random UUID: 36 characters with the hyphens, and the version digit 4
  // at index 14, right after the second hyphen (8 + 1 + 4 + 1).
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  // The front end's result is passed on under "data" with its keys in alphabetical order, not in
  // the order answer_sends() lists them.
  EXPECT_EQ(sent.body,
            R"({"success":true,"data":{"clientMsgNo":"c-1","messageSeq":7,"requestId":")" + id +
                R"(","targetId":"u1","targetType":"user"}})");
  // The entry that was waiting for this id must be gone once the answer is delivered, or the table
  // would grow with each send.
  EXPECT_EQ(host.state().pending_sends.size(), 0u);

  // Members the record does not read are ignored, a key given twice inside them too, even one
  // named like a key of the record.
  for (
      const char* body :
      {R"({"targetType":"user","targetId":"u2","content":"x","meta":{"a":1,"a":2}})",
       R"({"x":1,"targetType":"user","x":2,"targetId":"u2","content":"x"})",
       R"({"targetType":"user","targetId":"u2","content":"x","m":[{"content":1,"content":2}]})",
       R"({"meta":{"targetId":"a","targetId":"b"},"targetType":"user","targetId":"u2","content":"x"})"}) {
    auto accepted = post_json(host, "/sendMessage", body);
    EXPECT_EQ(accepted.status, 200) << body << " " << accepted.body;
    // The status alone would not show which value was read. "u2" does: in the last row an inner
    // "targetId" of "a" or "b" comes first in the text and must not be taken for the outer one.
    EXPECT_EQ(host.emitted().back().payload["targetId"], "u2") << body;
  }
}

TEST(GatewayHttp, FrontEndAnswersOfEveryShape) {
  // A failure without an "error" gets a default text, while an empty "error" is passed on as
  // empty. Success needs a result: a missing one and a null one are both reported as a failed
  // send.
  struct Case {
    json response;  // requestId is filled in
    std::string error;
  } cases[] = {
      {{{"success", false}, {"error", "对方已拉黑"}}, "对方已拉黑"},
      {{{"success", false}}, "前端发送失败"},
      {{{"success", false}, {"error", ""}}, ""},
      {{{"success", true}}, "前端未返回发送结果"},
      {{{"success", true}, {"result", nullptr}}, "前端未返回发送结果"},
  };
  GatewayHost host;
  for (const auto& c : cases) {
    host.respond([&](const Emitted& e) -> std::vector<GatewayHost::Answer> {
      // The table row is const and shared, so the id of this particular send goes into a copy.
      json response = c.response;
      response["requestId"] = e.payload["requestId"];
      return {{"gateway_resolve_send_request", {{"response", response}}, {}}};
    });
    auto sent = post_json(host, "/sendGroupMessage", send_body("group", "g1", "x"));
    // A failure reported by the front end is a 502, which keeps it apart from the 4xx answers for
    // a bad request by the caller.
    EXPECT_EQ(sent.status, 502);
    EXPECT_EQ(body_json(sent)["error"], c.error);
  }
}

TEST(GatewayHttp, LateNeverAndTwiceAnswers) {
  GatewayHost host;
  // The running server reads the same config from its own threads, so the value is changed under
  // its mutex.
  const auto wait_for_the_front_end = [&](std::chrono::milliseconds timeout) {
    const std::scoped_lock lock(host.state().config_mutex);
    host.state().config.request_timeout = timeout;
  };
  wait_for_the_front_end(std::chrono::milliseconds(300));
  // Never: the time-out text.
  auto never = post_json(host, "/sendMessage", send_body("user", "u", "x"));
  EXPECT_EQ(never.status, 502);
  EXPECT_EQ(body_json(never)["error"], "等待前端发送结果超时");
  // Late: the caller already has the time-out, the resolve is refused as unknown.
  auto late = post_json(host, "/sendMessage", send_body("user", "u", "x"));
  EXPECT_EQ(body_json(late)["error"], "等待前端发送结果超时");
  // The event with index 1 belongs to the second request; the first one comes from the "never"
  // case.
  ASSERT_TRUE(host.wait_emitted(2));
  // The answer is well formed and carries a real id, so the refusal below can come from nothing
  // but the id no longer waiting. It is copied by value, because the vector it is taken from is
  // gone after this statement.
  const auto late_answer = answer_sends()(host.emitted().back()).front();
  const auto refused = host.invoke(late_answer.command, late_answer.args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.get<std::string>().rfind("未知 requestId: ", 0), 0u);
  // Twice: the first answer wins, the second is unknown.
  wait_for_the_front_end(std::chrono::minutes(10));
  // Returns the same answer two times, so both resolve calls carry the same id.
  host.respond([](const Emitted& e) -> std::vector<GatewayHost::Answer> {
    auto answers = answer_sends()(e);
    answers.push_back(answers.front());
    return answers;
  });
  auto twice = post_json(host, "/sendMessage", send_body("user", "u", "x"));
  EXPECT_EQ(twice.status, 200);
  // The HTTP caller is released by the first resolve, and the second may still be running by then.
  // Without this wait the size check below could see one answer.
  ASSERT_TRUE(host.wait_resolve_answers(2));
  const auto answers = host.resolve_answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(host.state().pending_sends.size(), 0u);
}

TEST(GatewayHttp, EmitFailureAnswersAtOnce) {
  GatewayHost host;
  // Makes each later emit fail with this text, which the gateway has to quote behind its own
  // prefix.
  host.fail_emits("window gone");
  // No front end could answer here, so the error has to come from the failed emit itself and not
  // from a time-out, which has another text.
  auto sent = post_json(host, "/sendMessage", send_body("user", "u", "x"));
  EXPECT_EQ(body_json(sent)["error"], "投递到前端失败: window gone");
  auto groups = curl(bearer() + " " + quote(host.url("/groups")));
  EXPECT_EQ(body_json(groups)["error"], "投递群列表查询失败: window gone");
  // Both sizes are unsigned, so a sum of zero means both tables are empty: an entry whose event
  // could not be delivered is taken out again.
  EXPECT_EQ(host.state().pending_sends.size() + host.state().pending_group_lists.size(), 0u);
}

TEST(GatewayHttp, ImageUploads) {
  GatewayHost host;
  host.respond(answer_sends());
  // The length of 6 covers 0x89, "PNG", CR and LF. These bytes are compared in base64 form at the
  // end of the test.
  std::ofstream(host.chat_dir() / "a.png", std::ios::binary) << std::string("\x89PNG\r\n", 6);
  std::ofstream(host.chat_dir() / "empty.png", std::ios::binary) << "";
  const std::string a = (host.chat_dir() / "a.png").string();
  const std::string empty = (host.chat_dir() / "empty.png").string();
  // `form` is a piece of the curl command line, already quoted. The routes differ on a missing
  // file: the pinned-group route answers 400 for the absent part, the group route 502 for an empty
  // imageBase64. A file part that is there but empty is 400 on both. An empty `error` marks a row
  // that succeeds.
  struct Case {
    std::string path;
    std::string form;
    int status;
    std::string error;
  } cases[] = {
      {"/sendTopGroupImage", "-F " + quote("other=@" + a), 400, "multipart 中缺少 file 字段"},
      {"/sendTopGroupImage", "-F " + quote("file=@" + empty), 400, "上传图片内容为空"},
      {"/sendGroupImage", "-F " + quote("file=@" + empty) + " -F targetId=g1", 400,
       "上传图片内容为空"},
      {"/sendGroupImage",
       "-H 'Content-Type: multipart/form-data; boundary=XyZ' --data-binary 'not a form'", 400,
       "Error parsing `multipart/form-data` request"},
      {"/sendTopGroupImage", "-F " + quote("file=@" + a + ";filename="), 502, "fileName 不能为空"},
      {"/sendGroupImage", "-F " + quote("file=@" + a), 502, "targetId 不能为空"},
      {"/sendGroupImage", "-F targetId=g1", 502, "imageBase64 不能为空"},
      {"/sendGroupImage", "-F " + quote("file=@" + a) + " -F targetId=g1", 200, ""},
      {"/sendTopGroupImage", "-F " + quote("file=@" + a + ";type=image/webp"), 200, ""},
  };
  for (const auto& c : cases) {
    // The form is placed after the bearer header, so a row can bring its own Content-Type and raw
    // body, as the "not a form" row does.
    auto result = curl("-X POST " + bearer() + " " + c.form + " " + quote(host.url(c.path)));
    EXPECT_EQ(result.status, c.status) << c.path << " " << c.form << " " << result.body;
    // Every answer after the server's own refusals is the envelope.
    const json envelope = body_json(result);
    EXPECT_TRUE(envelope.is_object()) << result.body;
    if (!c.error.empty()) {
      // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
      // would split the macro argument at the commas inside them.
      EXPECT_EQ(envelope, (json{{"success", false}, {"error", c.error}})) << result.body;
    }
  }
  auto top = curl("-X POST " + bearer() + " -F " + quote("file=@" + a) + " -F x=y " +
                  quote(host.url("/sendTopGroupImage")));
  ASSERT_EQ(top.status, 200);
  // emitted() is kept in a local variable because `last` refers to an element of it and is used
  // over several lines.
  const auto events = host.emitted();
  const auto& last = events.back();
  EXPECT_EQ(last.event, "gateway://send-image-request");
  // The pinned-group route takes no target from the caller and leaves the choice to the front end
  // by sending null.
  EXPECT_TRUE(last.payload["targetId"].is_null());
  EXPECT_EQ(last.payload["fileName"], "a.png");
  // Six bytes make two groups of three, hence eight characters and no "=" padding: 89 50 4E gives
  // "iVBO" and 47 0D 0A gives "Rw0K".
  EXPECT_EQ(last.payload["imageBase64"], "iVBORw0K");
  // Without a boundary the form cannot be read at all, and the refusal is plain text. A bad form
  // with a boundary, as in the table above, gets the JSON envelope.
  auto no_boundary = curl("-X POST " + bearer() + " -H 'Content-Type: multipart/form-data' -d x " +
                          quote(host.url("/sendGroupImage")));
  EXPECT_EQ(no_boundary.status, 400);
  EXPECT_EQ(no_boundary.body, "Invalid `boundary` for `multipart/form-data` request");
}

// The "targetId" part is text in the charset its content type names, UTF-8 when it names none
// (a byte-order mark overrides the name).
TEST(GatewayHttp, GroupImageTargetInThePartsCharset) {
  GatewayHost host;
  host.respond(answer_sends());
  // The non-UTF-8 rows must all arrive as UTF-8. Charset names may be quoted and ignore case, and
  // an unknown name falls back to UTF-8. The literals are split before "1" because a hex escape
  // would swallow that digit. The UTF-16 values hold NUL bytes, so they are built with an explicit
  // length.
  struct Case {
    std::string content_type;  // of the targetId part; empty: none
    std::string bytes;
    std::string target;
  } cases[] = {
      {"",
       "\xe7\xbe\xa4"
       "1",
       "群1"},
      {"text/plain; charset=gbk",
       "\xc8\xba"
       "1",
       "群1"},
      {"text/plain; charset=GB2312",
       "\xc8\xba"
       "1",
       "群1"},
      {"text/plain; charset=\"utf-16le\"", std::string("\xa4\x7f\x31\x00", 4), "群1"},
      {"text/plain; charset=UTF-16BE", std::string("\x7f\xa4\x00\x31", 4), "群1"},
      {"text/plain; charset=utf-16", std::string("\xfe\xff\x7f\xa4\x00\x31", 6), "群1"},
      {"text/plain; charset=iso-8859-1", "caf\xe9", "café"},
      {"text/plain; charset=no-such-charset",
       "\xe7\xbe\xa4"
       "1",
       "群1"},
  };
  const fs::path body_file = host.chat_dir() / "form.bin";
  for (const auto& c : cases) {
    // The form is written by hand to control the exact bytes and headers of the targetId part.
    // Lines must end in CR LF, and a blank line separates a part's headers from its content.
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
        "Content-Type: image/png\r\n\r\nPNG\r\n--XyZ\r\n"
        "Content-Disposition: form-data; name=\"targetId\"\r\n";
    // The empty row leaves the header out altogether, which is not the same as sending it with an
    // empty value.
    if (!c.content_type.empty()) body += "Content-Type: " + c.content_type + "\r\n";
    body += "\r\n" + c.bytes + "\r\n--XyZ--\r\n";
    // Opening the file truncates it, so a shorter form leaves no rest of the previous one. Binary
    // mode keeps the bytes as they are.
    std::ofstream(body_file, std::ios::binary) << body;
    auto result = curl("-X POST " + bearer() +
                       " -H 'Content-Type: multipart/form-data; boundary=XyZ' --data-binary @" +
                       quote(body_file.string()) + " " + quote(host.url("/sendGroupImage")));
    ASSERT_EQ(result.status, 200) << c.content_type << " " << result.body;
    EXPECT_EQ(host.emitted().back().payload["targetId"], c.target) << c.content_type;
  }
}

// A multipart body is read part by part after the enabled and bearer checks: an upload over the
// 2 MiB limit is refused with 503 or 401 like any other, and otherwise fails as its "file" part
// is read.
TEST(GatewayHttp, OversizedUploadsFailWhileTheFileIsRead) {
  GatewayHost host;
  host.respond(answer_sends());
  const std::string big = (host.chat_dir() / "big.png").string();
  std::ofstream(big, std::ios::binary) << std::string(3 * 1024 * 1024, 'x');
  std::ofstream(host.chat_dir() / "a.png", std::ios::binary) << "png";
  const std::string a = (host.chat_dir() / "a.png").string();
  // curl sends the parts in this order, so the oversized file comes before targetId and reading
  // fails before the target is reached.
  const std::string upload = "-X POST -F " + quote("file=@" + big) + " -F targetId=g1 ";

  // 401 and not a size error: the token is judged before the body is read, the opposite of the
  // order on the JSON routes.
  auto wrong_token = curl(upload + bearer("wrong") + " " + quote(host.url("/sendGroupImage")));
  EXPECT_EQ(wrong_token.status, 401);
  EXPECT_EQ(body_json(wrong_token)["error"], "缺少或无效的 Bearer Token");
  // The same excess that gives 413 on /sendMessage is a 400 with the JSON envelope here, because
  // it appears as a read error in the middle of the form.
  auto cut = curl(upload + bearer() + " " + quote(host.url("/sendGroupImage")));
  EXPECT_EQ(cut.status, 400);
  EXPECT_EQ(cut.body, R"({"success":false,"error":"Error parsing `multipart/form-data` request"})");
  // The pinned-group route stops at its first "file" part: what follows is never read.
  auto first_fits = curl("-X POST -F " + quote("file=@" + a) + " -F " + quote("rest=@" + big) +
                         " " + bearer() + " " + quote(host.url("/sendTopGroupImage")));
  EXPECT_EQ(first_fits.status, 200) << first_fits.body;
  {
    // The block ends the lock before the next request, which makes the gateway look at the same
    // config.
    const std::scoped_lock lock(host.state().config_mutex);
    host.state().config.enabled = false;
  }
  auto disabled = curl(upload + bearer() + " " + quote(host.url("/sendGroupImage")));
  EXPECT_EQ(disabled.status, 503);
  EXPECT_EQ(body_json(disabled)["error"], "本地网关已禁用");
  // The one event comes from the upload whose first file was small; the refused ones sent nothing
  // to the front end.
  EXPECT_EQ(host.emitted().size(), 1u);
}

// A client that closes its sending side after a request that is answered at once still reads
// the answer. (One whose answer waits for the front end is taken as gone: see the connection
// tests.)
TEST(GatewayHttp, HalfClosedClientGetsAnAnswerGivenAtOnce) {
  GatewayHost host;
  const std::string request = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              std::string(kToken) + "\r\n\r\n";
  RawConnection connection(host.port());
  ASSERT_TRUE(connection.open());
  connection.send(request);
  // The server sees the end of the input right after the request. It must not take that as a
  // reason to drop the answer, which /status gives without asking the front end.
  connection.shutdown_send();
  const std::string answer = connection.read_all();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"("success":true)"), std::string::npos) << answer;
}

TEST(GatewayHttp, GroupQueries) {
  GatewayHost host;
  // One responder serves all three queries. Anything that is not a pinned-group or group-list
  // event is answered as a member query.
  host.respond([](const Emitted& e) -> std::vector<GatewayHost::Answer> {
    const std::string id = e.payload["requestId"];
    if (e.event == "gateway://top-group-request") {
      // A failure without an error text, so that the gateway's own default message for this query
      // is what the caller sees.
      return {{"gateway_resolve_top_group_request",
               {{"response", {{"requestId", id}, {"success", false}}}},
               {}}};
    }
    if (e.event == "gateway://group-list-request") {
      json groups = json::array({{{"channelId", "g1"},
                                  {"title", "T"},
                                  {"unread", 2},
                                  {"timestamp", 9},
                                  {"isTop", true}}});
      return {{"gateway_resolve_group_list_request",
               {{"response", {{"requestId", id}, {"success", true}, {"groups", groups}}}},
               {}}};
    }
    json members = json::array({{{"uid", "u1"}, {"name", "N"}}});
    return {{"gateway_resolve_group_member_request",
             {{"response", {{"requestId", id}, {"success", true}, {"members", members}}}},
             {}}};
  });
  auto top = curl(bearer() + " " + quote(host.url("/topGroup")));
  EXPECT_EQ(top.status, 502);
  EXPECT_EQ(body_json(top)["error"], "前端查询置顶群失败");
  auto groups = curl(bearer() + " " + quote(host.url("/groups")));
  // The list itself becomes "data", with the keys of each group in alphabetical order.
  EXPECT_EQ(
      groups.body,
      R"({"success":true,"data":[{"channelId":"g1","isTop":true,"timestamp":9,"title":"T","unread":2}]})");
  auto members = curl(bearer() + " " + quote(host.url("/groupMembers?targetId=g1")));
  EXPECT_EQ(members.body, R"({"success":true,"data":[{"name":"N","uid":"u1"}]})");
  // An absent parameter is refused as an unreadable query in plain text. A blank one is readable,
  // so it is refused later with the JSON envelope.
  auto missing = curl(bearer() + " " + quote(host.url("/groupMembers")));
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body.rfind("Failed to deserialize query string: ", 0), 0u);
  // %20%20 decodes to two spaces, so the blank check must run on the decoded value.
  auto blank = curl(bearer() + " " + quote(host.url("/groupMembers?targetId=%20%20")));
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(body_json(blank)["error"], "targetId 不能为空");
  // A repeated parameter is an error; neither "a" nor "b" is picked.
  auto twice = curl(bearer() + " " + quote(host.url("/groupMembers?targetId=a&targetId=b")));
  EXPECT_EQ(twice.status, 400);
}

// ASSERT_EQ returns from this helper and not from the calling test, so a failed statement is
// recorded and the test goes on. `error` stays null on success and is printed on failure alone.
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

TEST(GatewayHttp, GroupHistoryFromTheUsersStore) {
  GatewayHost host;
  // The store is chosen by the uid of the signed-in user, so without a login there is no file to
  // read.
  auto before = curl(bearer() + " " + quote(host.url("/groupMessages?targetId=g1")));
  EXPECT_EQ(before.status, 502);
  EXPECT_EQ(body_json(before)["error"], "客户端未登录，无法读取会话消息");
  ASSERT_TRUE(host.invoke("gateway_publish_event",
                          {{"event", {{"event", "onLogin"}, {"payload", {{"uid", "u9"}}}}}})
                  .ok);
  // The folder name has to equal the uid published above, since the gateway looks for <chat
  // dir>/<uid>/chat.db.
  fs::create_directories(host.chat_dir() / "u9");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((host.chat_dir() / "u9" / "chat.db").c_str(), &db), SQLITE_OK);
  exec(db,
       "CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, sender_id TEXT "
       "NOT NULL, sender_name TEXT, content TEXT NOT NULL DEFAULT '', type TEXT NOT NULL DEFAULT "
       "'text', image_url TEXT, created_at INTEGER NOT NULL, message_seq INTEGER, local_deleted "
       "INTEGER NOT NULL DEFAULT 0);"
       "CREATE TABLE channel_infos (channel_id TEXT NOT NULL, channel_type INTEGER NOT NULL, title "
       "TEXT NOT NULL DEFAULT '', PRIMARY KEY (channel_id, channel_type));");
  // Sixty rows with rising times, ten more than the default page holds. The senders rotate through
  // s0, s1 and s2, and s0 alone has a name in its rows. The empty names of the others make the
  // gateway look elsewhere for one.
  for (int i = 1; i <= 60; ++i) {
    exec(db,
         "INSERT INTO messages (id, conversation_id, sender_id, sender_name, content, "
         "created_at, message_seq) VALUES ('m" +
             std::to_string(i) + "', '2_g1', 's" + std::to_string(i % 3) + "', " +
             (i % 3 == 0 ? "'Named'" : "''") + ", 'c', " + std::to_string(1000 + i) + ", " +
             std::to_string(i) + ")");
  }
  // Gives s1 a name that can be found in the channel table alone.
  exec(db, "INSERT INTO channel_infos VALUES ('s1', 1, 'Titled')");
  // This row of another conversation is the one place where s2 has a name. It must not show up as
  // a message of g1.
  exec(db,
       "INSERT INTO messages (id, conversation_id, sender_id, sender_name, created_at, "
       "image_url) VALUES ('other', '1_x', 's2', 'Elsewhere', 1, 'http://i')");
  sqlite3_close(db);

  auto page = curl(bearer() + " " + quote(host.url("/groupMessages?targetId=g1")));
  ASSERT_EQ(page.status, 200) << page.body;
  auto rows = body_json(page)["data"];
  // Without a limit the newest 50 of the 60 are returned, oldest first: m11 to m60.
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows.front()["id"], "m11");
  EXPECT_EQ(rows.back()["id"], "m60");
  EXPECT_EQ(rows.back()["senderName"], "Named");                // own name (60 % 3 == 0)
  EXPECT_EQ(rows[rows.size() - 2]["senderName"], "Elsewhere");  // m59: s2, from elsewhere
  EXPECT_EQ(rows[rows.size() - 3]["senderName"], "Titled");     // m58: s1, channel title
  // A NULL image_url leaves the key out instead of sending null.
  EXPECT_FALSE(rows.back().contains("imageUrl"));
  // Limits below 1 are raised to 1, so 0 and -5 give one row. With 1000 there are 60 rows and not
  // 61, because the message from the other conversation stays out.
  for (const auto& [limit, count] : std::vector<std::pair<std::string, std::size_t>>{
           {"0", 1}, {"-5", 1}, {"1000", 60}, {"3", 3}}) {
    auto limited =
        curl(bearer() + " " + quote(host.url("/groupMessages?targetId=g1&limit=" + limit)));
    EXPECT_EQ(body_json(limited)["data"].size(), count) << limit;
  }
  auto bad_limit = curl(bearer() + " " + quote(host.url("/groupMessages?targetId=g1&limit=x")));
  EXPECT_EQ(bad_limit.status, 400);
  // The id is looked up with its spaces, which matches no conversation. An unknown conversation is
  // an empty list and not an error.
  auto spaced = curl(bearer() + " " + quote(host.url("/groupMessages?targetId=%20g1%20")));
  EXPECT_EQ(spaced.body, R"({"success":true,"data":[]})");
}

}  // namespace
}  // namespace varnik::testing
