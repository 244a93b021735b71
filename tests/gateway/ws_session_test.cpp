// WebSocket sessions through a real client (Node's ws), frames asserted byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "gateway/service.hpp"
#include "gateway/ws_message.hpp"
#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

// Runs the Node client against the host's /ws and returns all it printed, one entry per line. The
// steps travel as one JSON argument. The call blocks until the client exits, so a test that must
// act during the session does it from a second thread.
std::vector<std::string> run_client(GatewayHost& host, const json& steps) {
  // Each argument is quoted because the shell parses the whole command. The client's error output
  // is merged into its normal output, so a script failure shows up as unexpected lines in the
  // comparison.
  const std::string command = "node " +
                              quote(std::string(VARNIK_GATEWAY_TEST_DIR) + "/ws_client.mjs") + " " +
                              quote("ws://127.0.0.1:" + std::to_string(host.port()) + "/ws") + " " +
                              quote(steps.dump()) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // fread returns 0 once the client has closed its output, and pclose then waits for the process.
  // The exit status is not looked at: tests judge a run by its lines alone.
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The line the client prints for a reply frame, with the keys in alphabetical order. All but the
// flag are pasted in as raw JSON, so a string must bring its own quotes and an absent value is the
// word null: response("\"a\"", true, "1", "null") gives text
// {"data":1,"error":null,"requestId":"a","success":true,"type":"response"}.
std::string response(const std::string& request_id, bool success, const std::string& data,
                     const std::string& error) {
  return "text {\"data\":" + data + ",\"error\":" + error + ",\"requestId\":" + request_id +
         ",\"success\":" + (success ? "true" : "false") + ",\"type\":\"response\"}";
}

// Polls every 10 ms, at most 1000 times, so it gives up after about ten seconds. The condition is
// evaluated once more for the result, so it must be repeatable and still hold at that moment.
bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Has the same ten second bound but reports nothing on a timeout: the caller simply goes on, and
// its later expectations have to notice.
void wait_for_file(const fs::path& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(GatewayWs, AuthSendsAndEventsFrameByFrame) {
  GatewayHost host;
  // The fake front end answers each send at once under the id found in the emitted payload. That
  // id is the gateway's own, not the client's r5, which is why the expected reply below carries r5
  // outside and the emitted id inside its data.
  host.respond([](const Emitted& e) -> std::vector<GatewayHost::Answer> {
    const std::string id = e.payload["requestId"];
    json result = {{"requestId", id}, {"targetType", "user"}, {"targetId", e.payload["targetId"]}};
    return {{"gateway_resolve_send_request",
             {{"response", {{"requestId", id}, {"success", true}, {"result", result}}}},
             {}}};
  });
  // Two marker files order the client process and the publisher thread: the client creates the
  // first when its replies are in, the publisher creates the second when the event is out. Without
  // them the event could arrive among the replies and change the order of lines.
  const fs::path authed = host.chat_dir() / "authed";
  const fs::path published = host.chat_dir() / "published";
  const std::string good_send =
      R"({"type":"sendMessage","request_id":"r5","payload":{"targetType":"user","targetId":"u1","content":"hi"}})";
  // The first three messages are unreadable: no JSON, a type in the wrong case, a send without
  // request_id. The fourth is readable but comes before the auth. No recv follows the binary frame
  // because no reply to it is expected. The last auth adds one space to the right token, and its
  // recv of 2 covers the refusal and the close.
  const json steps = json::array({
      {{"send", "not json"}},
      {{"recv", 1}},
      {{"send", R"({"type":"Auth","token":"x"})"}},
      {{"recv", 1}},
      {{"send",
        R"({"type":"sendMessage","payload":{"targetType":"user","targetId":"u","content":"c"}})"}},
      {{"recv", 1}},
      {{"send", good_send}},
      {{"recv", 1}},
      {{"send", std::string(R"({"type":"auth","token":")") + kToken + "\"}"}},
      {{"recv", 1}},
      {{"send", std::string(R"({"type":"auth","request_id":"r2","token":")") + kToken + "\"}"}},
      {{"recv", 1}},
      {{"send",
        R"({"type":"sendMessage","request_id":"r3","payload":{"targetType":"group","targetId":"g","content":"c"}})"}},
      {{"recv", 1}},
      {{"binary", good_send}},
      {{"send", good_send}},
      {{"recv", 1}},
      {{"touch", authed.string()}},
      {{"waitFile", published.string()}},
      {{"recv", 1}},
      {{"send", std::string(R"({"type":"auth","request_id":"r9","token":")") + kToken + " \"}"}},
      {{"recv", 2}},
  });
  // Runs beside the blocking client. The session has sent two accepted auths by now, yet it must
  // be counted once.
  std::thread publisher([&] {
    wait_for_file(authed);
    EXPECT_EQ(host.state().authenticated_count.load(), 1u);
    // The payload's keys are given out of order at both levels; the expected frame has them
    // sorted.
    auto answer = host.invoke(
        "gateway_publish_event",
        {{"event",
          {{"event", "onMessage"}, {"payload", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}}}}});
    EXPECT_TRUE(answer.ok);
    std::ofstream(published.string()) << "";
  });
  const auto lines = run_client(host, steps);
  // The join comes before any assertion that can return early, since destroying a std::thread that
  // is still joinable ends the process.
  publisher.join();
  const auto events = host.emitted();
  // The send before the auth and the group send must not reach the front end either, so the one
  // emitted event belongs to the text frame sent after the auth.
  ASSERT_EQ(events.size(), 1u);  // the binary frame was ignored
  const std::string id = events[0].payload["requestId"];
  // An unreadable message is answered with a null request id, a readable one with its own id even
  // when refused. A second auth on an open session is accepted again. Code 1005 is what a client
  // reports when the close frame carried no status.
  const std::vector<std::string> expected = {
      "open",
      response("null", false, "null", "\"无效的 JSON 消息\""),
      response("null", false, "null", "\"无效的 JSON 消息\""),
      response("null", false, "null", "\"无效的 JSON 消息\""),
      response("\"r5\"", false, "null", "\"请先发送 auth 消息\""),
      response("null", true, R"({"authenticated":true})", "null"),
      response("\"r2\"", true, R"({"authenticated":true})", "null"),
      response("\"r3\"", false, "null", "\"POST /sendMessage 只接受 targetType=user\""),
      response("\"r5\"", true,
               R"({"requestId":")" + id + R"(","targetId":"u1","targetType":"user"})", "null"),
      R"(text {"data":{"a":{"b":3,"y":2},"z":1},"event":"onMessage","type":"event"})",
      response("\"r9\"", false, "null", "\"鉴权失败\""),
      "close 1005",
  };
  EXPECT_EQ(lines, expected);
  // The client can exit before the gateway has finished the session, so the receiver count is
  // polled.
  EXPECT_TRUE(wait_until([&] { return host.state().events.receiver_count() == 0; }));
  EXPECT_EQ(host.state().authenticated_count.load(), 0u);
}

// A key given twice makes a message unreadable only when the message's kind reads it; other
// members, and everything inside them, are ignored.
TEST(GatewayWs, RepeatedKeysCountOnlyAmongTheKeysRead) {
  // Left without its closing brace so that a case can add members. For example, payload + "}}"
  // closes payload and message, while appending ,"content":"d"}} repeats a key inside the payload.
  const std::string payload = R"("payload":{"targetType":"user","targetId":"u","content":"c")";
  // Whether a repeat matters depends on the kind: token twice spoils an auth but not a
  // sendMessage, which does not read it. A repeat is an error even when the second value is null,
  // and a repeated key nested in an ignored member does not count.
  struct Case {
    std::string text;
    std::string error;  // empty: readable
  } cases[] = {
      {R"({"type":"auth","token":"t","meta":{"a":1,"a":2}})", ""},
      {R"({"type":"auth","token":"t","x":1,"x":2,"payload":{},"payload":[]})", ""},
      {R"({"type":"auth","token":"t","m":{"token":1,"token":2}})", ""},
      {R"({"type":"auth","token":"a","token":"t"})", "duplicate field `token`"},
      {R"({"type":"auth","request_id":"a","request_id":null,"token":"t"})",
       "duplicate field `request_id`"},
      {R"({"type":"sendMessage","type":"auth","token":"t"})", "duplicate field `type`"},
      {R"({"type":"sendMessage","request_id":"r","token":1,"token":2,)" + payload + "}}", ""},
      {R"({"type":"sendMessage","request_id":"r",)" + payload + R"(,"x":{"y":1,"y":2}}})", ""},
      {R"({"type":"sendMessage","request_id":"r",)" + payload + R"(},"payload":{}})",
       "duplicate field `payload`"},
      {R"({"type":"sendMessage","request_id":"r",)" + payload + R"(,"content":"d"}})",
       "duplicate field `content`"},
      {R"({"type":"sendMessage","request_id":"r","payload":{"targetType":"user","targetType":"group","targetId":"u","content":"c"}})",
       "duplicate field `targetType`"},
  };
  for (const auto& c : cases) {
    auto message = gateway::read_ws_message(c.text);
    if (c.error.empty()) {
      // The text after << is evaluated only when the expectation fails, so error() is not asked of
      // a message that was read.
      EXPECT_TRUE(message) << c.text << ": " << message.error();
    } else {
      // Stops the test here if the message was read after all, because the next line needs an
      // error to compare.
      ASSERT_FALSE(message) << c.text;
      EXPECT_EQ(message.error(), c.error) << c.text;
    }
  }
  // The message read is the one given, whatever was repeated around it.
  auto send = gateway::read_ws_message(
      R"({"type":"sendGroupMessage","x":[1],"x":2,"request_id":"r",)" + payload + "}}");
  // Must hold before the arrow accesses below, which need a message to be present.
  ASSERT_TRUE(send);
  EXPECT_EQ(send->type, gateway::WsClientMessage::Type::SendGroupMessage);
  EXPECT_EQ(send->payload.target_id, "u");
  EXPECT_EQ(send->payload.content, "c");
}

// A raw NUL byte in a text frame makes the message unreadable, whatever stands before it: the
// send after it is not made.
TEST(GatewayWs, ARawNulByteMakesAMessageUnreadable) {
  GatewayHost host;
  // Built by count, because a "\0" literal turned into a string would stop at the NUL and be
  // empty.
  const std::string nul(1, '\0');
  const std::string send =
      R"({"type":"sendMessage","request_id":"r","payload":{"targetType":"user","targetId":"u","content":"c"}})";
  const std::string auth = std::string(R"({"type":"auth","token":")") + kToken + "\"}";
  const auto lines = run_client(host, json::array({
                                          {{"send", auth + nul + "x"}},
                                          {{"recv", 1}},
                                          {{"send", auth}},
                                          {{"recv", 1}},
                                          {{"send", send + nul}},
                                          {{"recv", 1}},
                                          {{"send", nul + send}},
                                          {{"recv", 1}},
                                      }));
  const std::string unreadable = response("null", false, "null", "\"无效的 JSON 消息\"");
  const std::vector<std::string> expected = {
      "open", unreadable, response("null", true, R"({"authenticated":true})", "null"), unreadable,
      unreadable};
  EXPECT_EQ(lines, expected);
  // Shows that the sends were dropped and not merely answered with an error.
  EXPECT_TRUE(host.emitted().empty());
}

// Until its auth is accepted a session reads messages of at most 64 KiB: a larger one closes it
// (1009, too big). Once authenticated, larger ones are read, even one sent right behind the auth.
TEST(GatewayWs, BeforeTheAuthOnlySmallMessagesAreRead) {
  GatewayHost host;
  // This is 102400 bytes, above the 65536 allowed before the auth. The content is no valid
  // message, so the "unreadable" reply is the sign that the gateway did read it.
  const json large = {{"large", 100 * 1024}};
  const std::string auth = std::string(R"({"type":"auth","token":")") + kToken + "\"}";
  const std::string unreadable = response("null", false, "null", "\"无效的 JSON 消息\"");
  const std::string accepted = response("null", true, R"({"authenticated":true})", "null");
  // Each run opens a new session, so the small limit applies again from the start. Here the close
  // comes with no reply before it.
  EXPECT_EQ(run_client(host, json::array({large, {{"recv", 1}}})),
            (std::vector<std::string>{"open", "close 1009"}));
  // The second auth on the same session must not bring the small limit back for the large message
  // right behind it.
  EXPECT_EQ(run_client(host, json::array({{{"send", auth}},
                                          {{"recv", 1}},
                                          large,
                                          {{"recv", 1}},
                                          {{"send", auth}},
                                          large,
                                          {{"recv", 2}}})),
            (std::vector<std::string>{"open", accepted, unreadable, accepted, unreadable}));
  // No recv stands between the two messages, so the larger limit must be in force before the
  // gateway reads on. If it came later, the session would end with 1009 instead of the second
  // reply.
  EXPECT_EQ(run_client(host, json::array({{{"send", auth}}, large, {{"recv", 2}}})),
            (std::vector<std::string>{"open", accepted, unreadable}));
}

TEST(GatewayWs, AuthWhileDisabledIsRefusedAndClosed) {
  // With the gateway disabled the upgrade still succeeds, hence the "open" line. The refusal comes
  // as the reply to the auth, carrying its request id, and the close follows.
  GatewayHost host({.write_settings = true, .enabled = false});
  const auto lines = run_client(
      host,
      json::array({{{"send", R"({"type":"auth","request_id":"a","token":"t"})"}}, {{"recv", 2}}}));
  const std::vector<std::string> expected = {
      "open", response("\"a\"", false, "null", "\"本地网关已禁用\""), "close 1005"};
  EXPECT_EQ(lines, expected);
}

// The frame head of a published event, at the edges of the three length forms.
TEST(GatewayWs, EventFramesCarryTheirLengthInEveryForm) {
  // The sizes stand on both sides of each change of form: up to 125 the length fits the second
  // byte, up to 65535 it takes two more bytes, beyond that eight more.
  for (const std::size_t size : {0u, 125u, 126u, 65535u, 65536u, 70000u}) {
    const std::string text(size, 'a');
    const std::string frame = gateway::ws_server_frame(text);
    ASSERT_GE(frame.size(), 2u);
    // 0x81 is the final-fragment bit together with the text opcode, so the event is one
    // unfragmented text frame.
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x81u) << size;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frame[i]); };
    // The whole byte is taken as the length. A server frame must not be masked, and a set mask bit
    // would add 128 and fail the comparison below.
    std::size_t length = byte(1);
    std::size_t head = 2;
    // The extended length has its high byte first: 126 is stored as 00 7E, 65535 as FF FF.
    if (length == 126) {
      length = byte(2) << 8 | byte(3);
      head = 4;
    } else if (length == 127) {
      // The 127 is only a marker, so the sum starts again from zero over eight bytes. For 65536
      // they are 00 00 00 00 00 01 00 00.
      length = 0;
      for (std::size_t i = 2; i < 10; ++i) length = length << 8 | byte(i);
      head = 10;
    }
    // Requires the shortest form that fits, since a longer one could decode to the same length.
    EXPECT_EQ(head, size < 126 ? 2u : size <= 65535 ? 4u : 10u) << size;
    EXPECT_EQ(length, size);
    EXPECT_EQ(frame.substr(head), text);
  }
}

// Large events, more than the socket takes at once, reach the client whole and in order.
TEST(GatewayWs, LargeEventsArriveWholeAndInOrder) {
  GatewayHost host;
  constexpr int kEvents = 40;
  // Forty events with this padding come to about 2.8 MB.
  const std::string pad(70000, 'p');
  std::thread publisher([&] {
    // Publishing waits for the auth, so these events go to a session that is already receiving
    // them instead of being held back for it.
    EXPECT_TRUE(wait_until([&] { return host.state().authenticated_count.load() != 0; }));
    for (int i = 0; i < kEvents; ++i) {
      EXPECT_TRUE(
          gateway::publish_gateway_event(host.state(), {"onMessage", json{{"n", i}, {"pad", pad}}})
              .ok());
    }
  });
  const auto lines = run_client(
      host, json::array({{{"send", std::string(R"({"type":"auth","token":")") + kToken + "\"}"}},
                         {{"recv", kEvents + 1}}}));
  publisher.join();
  // The lines are "open", the auth reply and 40 events, 42 in all. The count is asserted because
  // the loop indexes from 2, and the failure text is cut to 200 characters as an event line runs
  // to 70000.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEvents + 2)) << lines.back().substr(0, 200);
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(lines[2 + i], "text {\"data\":{\"n\":" + std::to_string(i) + ",\"pad\":\"" + pad +
                                "\"},\"event\":\"onMessage\",\"type\":\"event\"}")
        << i;
  }
}

// A client text frame, masked as clients must send it.
std::string client_text_frame(const std::string& text) {
  std::string frame;
  frame.push_back(static_cast<char>(0x81));
  if (text.size() < 126) {
    frame.push_back(static_cast<char>(0x80 | text.size()));
  } else if (text.size() <= 0xFFFF) {
    frame.push_back(static_cast<char>(0x80 | 126));
    // High byte first: a text of 300 bytes gives 01 2C.
    frame.push_back(static_cast<char>(text.size() >> 8));
    frame.push_back(static_cast<char>(text.size() & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    // Writes all eight length bytes, from the highest down, leading zeros included.
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((text.size() >> shift) & 0xFF));
    }
  }
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  frame.append(mask, 4);
  // The mask repeats every four bytes and starts with the first byte of the text: 'h' (68 hex) in
  // first place becomes 79 hex.
  for (std::size_t i = 0; i < text.size(); ++i) frame.push_back(text[i] ^ mask[i % 4]);
  return frame;
}

// A client that never answers the close frame after its refused auth: the session ends anyway
// and is no longer counted.
TEST(GatewayWs, RefusedAuthEndsTheSessionWhenTheCloseIsNeverAnswered) {
  GatewayHost host;
  // A raw connection is needed here because Node's ws answers a close frame by itself.
  RawConnection client(host.port());
  ASSERT_TRUE(client.open());
  client.send(
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  std::string upgrade;
  while (upgrade.find("\r\n\r\n") == std::string::npos) {
    const std::string more = client.read(1);
    // An empty read ends the loop, so a connection that closes early fails the assertion below
    // instead of looping forever.
    if (more.empty()) break;
    upgrade += more;
  }
  ASSERT_EQ(upgrade.rfind("HTTP/1.1 101", 0), 0u) << upgrade;
  client.send(client_text_frame(std::string(R"({"type":"auth","token":")") + kToken + "\"}"));
  // Waiting for the count to reach 1 first makes the later zero a real change and not the starting
  // value.
  ASSERT_TRUE(wait_until([&] { return host.state().authenticated_count.load() == 1; }));
  client.send(client_text_frame(R"({"type":"auth","request_id":"x","token":"wrong"})"));
  // The two replies and the close frame arrive; the client stays silent and keeps its side open.
  const std::string replies = client.read(200);
  EXPECT_NE(replies.find("鉴权失败"), std::string::npos);
  EXPECT_TRUE(wait_until([&] {
    return host.state().events.receiver_count() == 0 &&
           host.state().authenticated_count.load() == 0;
  }));
  // The status route must agree with the counters read directly from the state.
  const auto status = curl(bearer() + " " + quote(host.url("/status")));
  EXPECT_NE(status.body.find(R"("authenticatedCount":0,"connectedCount":0)"), std::string::npos)
      << status.body;
}

// Opens a WebSocket session on a raw connection; whether the gateway switched protocols.
bool upgrade(RawConnection& client) {
  client.send(
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    const std::string more = client.read(1);
    if (more.empty()) break;
    head += more;
  }
  return head.rfind("HTTP/1.1 101", 0) == 0;
}

// A client that reads nothing: the refused auth's reply, which repeats its 8 MiB request id, is
// more than the sockets hold, so its write never ends; the session is closed all the same.
TEST(GatewayWs, RefusedAuthEndsTheSessionOfAClientThatReadsNothing) {
  GatewayHost host;
  RawConnection client(host.port());
  ASSERT_TRUE(client.open(4096));
  ASSERT_TRUE(upgrade(client));
  client.send(client_text_frame(R"({"type":"auth","request_id":")" + std::string(8 << 20, 'r') +
                                R"(","token":"wrong"})"));
  // Up to here the client has read nothing since the handshake, so the session cannot owe its end
  // to the client.
  EXPECT_TRUE(wait_until([&] { return host.state().events.receiver_count() == 0; }));
  (void)client.read_all();
  EXPECT_TRUE(client.closed());
}

// Publishes 300 events to a session that has not authenticated yet, then lets it authenticate and
// checks which of them it gets.
TEST(GatewayWs, EventsBeforeAuthKeepTheLast256InOrder) {
  GatewayHost host;
  const fs::path connected = host.chat_dir() / "connected";
  const fs::path published = host.chat_dir() / "published";
  std::thread publisher([&] {
    wait_for_file(connected);
    // The client may see the connection open before the session has subscribed. Events published
    // in that gap would have no receiver and upset the count.
    EXPECT_TRUE(wait_until([&] { return host.state().events.receiver_count() != 0; }));
    for (int i = 0; i < 300; ++i) {
      EXPECT_TRUE(
          gateway::publish_gateway_event(host.state(), {"onGroupMessage", json{{"n", i}}}).ok());
    }
    std::ofstream(published.string()) << "";
  });
  const auto lines = run_client(
      host, json::array({{{"touch", connected.string()}},
                         {{"waitFile", published.string()}},
                         {{"send", std::string(R"({"type":"auth","token":")") + kToken + "\"}"}},
                         {{"recv", 257}}}));
  publisher.join();
  // "open", the auth reply and 256 events. The reply comes before the events that were held.
  ASSERT_EQ(lines.size(), 258u);
  EXPECT_EQ(lines[1], response("null", true, R"({"authenticated":true})", "null"));
  for (int i = 0; i < 256; ++i) {
    // Of 0 to 299 the first 300 - 256 = 44 are dropped, so the events run from 44 to 299.
    EXPECT_EQ(lines[2 + i], "text {\"data\":{\"n\":" + std::to_string(44 + i) +
                                "},\"event\":\"onGroupMessage\",\"type\":\"event\"}");
  }
}

TEST(GatewayWs, OnLoginKeepsTheTokenAndIsBroadcastOncePerUid) {
  GatewayHost host;
  const fs::path authed = host.chat_dir() / "authed";
  const fs::path published = host.chat_dir() / "published";
  std::thread publisher([&] {
    wait_for_file(authed);
    json login = {{"uid", "u1"},
                  {"name", "N"},
                  {"appId", "a"},
                  {"apiBase", "http://x/v1/"},
                  {"token", "secret"}};
    // The same login is published twice. If both were broadcast, the second would take the place
    // of the logout in lines[3].
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(host.invoke("gateway_publish_event",
                              {{"event", {{"event", "onLogin"}, {"payload", login}}}})
                      .ok);
    }
    EXPECT_TRUE(host.invoke("gateway_publish_event",
                            {{"event", {{"event", "onLogout"}, {"payload", {{"uid", "u1"}}}}}})
                    .ok);
    std::ofstream(published.string()) << "";
  });
  const auto lines = run_client(
      host, json::array({{{"send", std::string(R"({"type":"auth","token":")") + kToken + "\"}"}},
                         {{"recv", 1}},
                         {{"touch", authed.string()}},
                         {{"waitFile", published.string()}},
                         {{"recv", 2}}}));
  publisher.join();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(
      lines[2],
      R"(text {"data":{"apiBase":"http://x/v1/","appId":"a","name":"N","uid":"u1"},"event":"onLogin","type":"event"})");
  EXPECT_EQ(lines[3], R"(text {"data":{"uid":"u1"},"event":"onLogout","type":"event"})");
  // The logout clears the stored token but leaves the API base, which is kept as given with its
  // trailing slash. The broadcast login above has no token member.
  EXPECT_EQ(host.state().login_token.get(), std::nullopt);
  EXPECT_EQ(host.state().api_base.get(), std::optional<std::string>("http://x/v1/"));
}

}  // namespace
}  // namespace varnik::testing
