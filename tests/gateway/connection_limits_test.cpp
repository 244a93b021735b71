// What the gateway keeps open: connections without a token have deadlines, the count of open
// connections is bounded, a client that goes while its send waits gives up its connection at
// once, what connections without the token hold is bounded, and a process out of descriptors
// makes the listener wait instead of spinning.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <thread>

#include "gateway_host.hpp"

namespace varnik::testing {
namespace {

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

int connect_to(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int highest_open_descriptor() {
  int highest = 2;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      highest = std::max(highest, std::atoi(entry->d_name));
    }
    ::closedir(dir);
  }
  return highest;
}

// The process's soft descriptor limit lowered while it lives.
class LowDescriptorLimit {
 public:
  explicit LowDescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &low);
  }
  ~LowDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  LowDescriptorLimit(const LowDescriptorLimit&) = delete;
  LowDescriptorLimit& operator=(const LowDescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

constexpr const char* kHealth = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Idle connections hold descriptors, and the rest of the process's table is taken: the
// connection that comes next waits in the backlog, and accepting it fails for want of a
// descriptor. The listener waits between attempts (the process stays all but idle) and says so
// once; once descriptors are free again it takes the waiting connection and /health answers.
// The place it holds for that connection meanwhile is no open connection. While the table is
// full the test makes no checks, it only notes the count: the sanitizers' own checks may need a
// descriptor (a pipe) to read memory.
TEST(GatewayConnections, OutOfDescriptorsTheListenerWaitsAndHealthAnswersOnceSomeAreFree) {
  GatewayHost host;
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(connect_to(host.port()));
  ASSERT_TRUE(wait_until([&] { return host.state().connections.size() == idle.size(); }));

  ::testing::internal::CaptureStderr();
  int waiting = -1;
  std::size_t filled = 0;
  double used = 0;
  std::size_t open_while_held_up = 0;
  CurlResult health;
  {
    const LowDescriptorLimit limit(static_cast<rlim_t>(highest_open_descriptor()) + 1 + 16);
    std::vector<int> taken;
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
      taken.push_back(fd);
    }
    filled = taken.size();
    if (!taken.empty()) {
      ::close(taken.back());
      taken.pop_back();
      waiting = connect_to(host.port());  // the last descriptor; the listener has none left
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it meets the full table
      const double before = process_cpu_seconds();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      used = process_cpu_seconds() - before;
      open_while_held_up = host.state().connections.size();
    }
    for (const int fd : taken) ::close(fd);
    health = curl(quote(host.url("/health")));
    if (waiting >= 0) ::close(waiting);
  }
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_GT(filled, 0u);
  ASSERT_GE(waiting, 0);
  // A listener that tries again at once keeps a processor busy the whole second.
  EXPECT_LT(used, 0.25);
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"ok"})");
  EXPECT_EQ(count_of(logged, "本地网关暂停接受连接"), 1u) << logged;
  EXPECT_EQ(open_while_held_up, idle.size());
  for (const int fd : idle) ::close(fd);
}

constexpr const char* kUpgrade =
    "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

std::string status_request() {
  return std::string("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ") + kToken +
         "\r\n\r\n";
}

// The head of a masked text frame of `size` bytes (at most 65535), as a client sends it; the
// mask is all zeros, so the payload goes as it is.
std::string masked_frame_head(std::size_t size) {
  std::string head = {static_cast<char>(0x81)};
  if (size < 126) {
    head += static_cast<char>(0x80 | size);
  } else {
    head += static_cast<char>(0x80 | 126);
    head += static_cast<char>(size >> 8);
    head += static_cast<char>(size & 0xFF);
  }
  return head + std::string(4, '\0');
}

std::string masked_text_frame(const std::string& text) {
  return masked_frame_head(text.size()) + text;
}

// What arrives up to and including `piece`; less when the connection closes or its wait ends.
std::string read_through(RawConnection& client, std::string_view piece) {
  std::string got;
  while (got.find(piece) == std::string::npos) {
    const std::string more = client.read(1);
    if (more.empty()) break;
    got += more;
  }
  return got;
}

// A kept-alive client asking /health, answered.
bool asks_health(RawConnection& client) {
  client.send(kHealth);
  return read_through(client, R"({"status":"ok"})").find(R"({"status":"ok"})") != std::string::npos;
}

// At most `max_connections` are open. While every open connection has shown the token, the next
// waits and is taken once one of them ends.
TEST(GatewayConnections, KeepsAtMostTheBoundOpenAndTakesTheNextOnceOneEnds) {
  HostOptions options;
  options.limits.max_connections = 3;
  GatewayHost host(options);
  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < 3; ++i) {
    holders.push_back(std::make_unique<RawConnection>(host.port()));
    ASSERT_TRUE(holders.back()->open());
    holders.back()->send(status_request());
    ASSERT_NE(read_through(*holders.back(), "}}").find("HTTP/1.1 200"), std::string::npos);
  }
  ASSERT_TRUE(wait_until([&] { return host.state().connections.size() == 3; }));

  RawConnection next(host.port());
  ASSERT_TRUE(next.open());
  next.send(kHealth);
  EXPECT_EQ(next.read(1, std::chrono::milliseconds(300)), "");  // not taken: no answer
  EXPECT_EQ(host.state().connections.size(), 3u);

  holders.pop_back();
  EXPECT_EQ(next.read(12), "HTTP/1.1 200");
  EXPECT_EQ(host.state().connections.size(), 3u);
  for (const auto& holder : holders) EXPECT_TRUE(asks_health(*holder));
}

// Local programs without the token cannot keep a client with it out: with every place taken by
// kept-alive clients asking /health, the next connection takes the place of the one open longest
// that has not shown the token. A client with the token is answered, an authenticated WebSocket
// session keeps its events, and a connection that showed the token on an earlier request stays.
TEST(GatewayConnections, AFullTableMakesRoomByClosingTheOldestWithoutTheToken) {
  HostOptions options;
  options.limits.max_connections = 6;
  GatewayHost host(options);
  RawConnection session(host.port());
  ASSERT_TRUE(session.open());
  session.send(kUpgrade);
  ASSERT_EQ(read_through(session, "\r\n\r\n").rfind("HTTP/1.1 101", 0), 0u);
  session.send(masked_text_frame(std::string(R"({"type":"auth","token":")") + kToken + "\"}"));
  ASSERT_NE(read_through(session, R"("authenticated":true)").find(R"("authenticated":true)"),
            std::string::npos);
  RawConnection holder(host.port());
  ASSERT_TRUE(holder.open());
  holder.send(status_request());
  ASSERT_NE(read_through(holder, "}}").find("HTTP/1.1 200"), std::string::npos);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawConnection>(host.port()));
    ASSERT_TRUE(idle.back()->open());
    ASSERT_TRUE(asks_health(*idle.back()));
  }
  ASSERT_EQ(host.state().connections.size(), 6u);
  // Asking again keeps none of them from being closed.
  for (const auto& client : idle) ASSERT_TRUE(asks_health(*client));

  RawConnection client(host.port());
  ASSERT_TRUE(client.open());
  client.send(status_request());
  EXPECT_EQ(client.read(12), "HTTP/1.1 200");

  EXPECT_EQ(idle.front()->read(1), "");
  EXPECT_TRUE(idle.front()->closed());
  for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_TRUE(asks_health(*idle[i])) << i;
  holder.send(status_request());
  EXPECT_NE(read_through(holder, "}}").find("HTTP/1.1 200"), std::string::npos);
  ASSERT_TRUE(
      host.invoke("gateway_publish_event",
                  {{"event", {{"event", "onMessage"}, {"payload", {{"text", "still here"}}}}}})
          .ok);
  EXPECT_NE(read_through(session, R"("type":"event")").find(R"("text":"still here")"),
            std::string::npos);
}

// A request with the token: `path`, its content type and body.
std::string post_with_token(const std::string& path, const std::string& content_type,
                            const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
         "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string text_send(const std::string& content) {
  const json body = {{"targetType", "user"}, {"targetId", "u1"}, {"content", content}};
  return post_with_token("/sendMessage", "application/json", body.dump());
}

std::string top_group_image_send() {
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n\r\nPNG\r\n--XyZ--\r\n";
  return post_with_token("/sendTopGroupImage", "multipart/form-data; boundary=XyZ", body);
}

json send_answer(const std::string& request_id) {
  const json result = {{"requestId", request_id},
                       {"targetType", "user"},
                       {"targetId", "u1"},
                       {"messageSeq", 7},
                       {"clientMsgNo", "c-1"}};
  return {{"response", {{"requestId", request_id}, {"success", true}, {"result", result}}}};
}

// The front end's round trips wait as good as forever: what ends a send here is its client.
void wait_long_for_the_front_end(GatewayHost& host) {
  {
    const std::scoped_lock lock(host.state().config_mutex);
    host.state().config.request_timeout = std::chrono::minutes(10);
  }
  host.state().image_timeout_floor = std::chrono::minutes(10);
}

// Sends `bytes` and waits until the other side's kernel holds all of them.
bool send_and_wait_taken(RawConnection& client, const std::string& bytes) {
  client.send(bytes);
  return wait_until([&] {
    int queued = 0;
    return ::ioctl(client.fd(), TIOCOUTQ, &queued) == 0 && queued == 0;
  });
}

// A client with the token that goes while its send waits for the front end (it closes, resets,
// or closes its sending side, with or without having sent more after its request) gives up its
// place at once, and the send's task ends with it: with every place taken, the next client is
// served, and the front end's later answer finds no one waiting; nothing is logged as a
// failure.
TEST(GatewayConnections, AClientThatGoesWhileItsSendWaitsGivesUpItsPlace) {
  HostOptions options;
  options.limits.max_connections = 1;
  GatewayHost host(options);
  wait_long_for_the_front_end(host);
  struct Case {
    const char* name;
    std::string request;
    std::function<void(RawConnection&)> go;
  };
  const Case cases[] = {
      {"a text send, closed", text_send("hi"), [](RawConnection& c) { c.close(); }},
      {"a text send, reset", text_send("hi"), [](RawConnection& c) { c.reset(); }},
      {"a text send, half-closed", text_send("hi"), [](RawConnection& c) { c.shutdown_send(); }},
      {"an image send, closed", top_group_image_send(), [](RawConnection& c) { c.close(); }},
      {"a text send, a pipelined request, closed", text_send("hi"),
       [](RawConnection& c) {
         ASSERT_TRUE(send_and_wait_taken(c, kHealth));
         c.close();
       }},
      {"a text send, a pipelined request, reset", text_send("hi"),
       [](RawConnection& c) {
         ASSERT_TRUE(send_and_wait_taken(c, kHealth));
         c.reset();
       }},
      {"an image send, a stray line end after the body, closed", top_group_image_send(),
       [](RawConnection& c) {
         ASSERT_TRUE(send_and_wait_taken(c, "\r\n"));
         c.close();
       }},
  };
  ::testing::internal::CaptureStderr();
  std::size_t sends = 0;
  for (const Case& c : cases) {
    RawConnection gone(host.port());
    ASSERT_TRUE(gone.open()) << c.name;
    gone.send(c.request);
    ASSERT_TRUE(host.wait_emitted(++sends)) << c.name;
    const std::string request_id = host.emitted().back().payload["requestId"];
    c.go(gone);

    RawConnection next(host.port());
    ASSERT_TRUE(next.open()) << c.name;
    next.send(status_request());
    ASSERT_NE(read_through(next, "}}").find("HTTP/1.1 200"), std::string::npos) << c.name;
    const auto late = host.invoke("gateway_resolve_send_request", send_answer(request_id));
    EXPECT_FALSE(late.ok) << c.name;
    EXPECT_EQ(late.value, "发送结果通道已关闭") << c.name;
    EXPECT_EQ(host.state().pending_sends.size(), 0u) << c.name;
    next.close();
    ASSERT_TRUE(wait_until([&] { return host.state().connections.size() == 0; })) << c.name;
  }
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find("连接处理异常结束"), std::string::npos) << logged;
}

// A send still in the queue when its client goes is never handed to the front end; the sends
// around it are, in order, and answered.
TEST(GatewayConnections, ASendWhoseClientWentWhileQueuedIsNotHandedOn) {
  GatewayHost host;
  wait_long_for_the_front_end(host);
  host.hold();
  RawConnection first(host.port());
  ASSERT_TRUE(first.open());
  first.send(text_send("first"));
  ASSERT_TRUE(host.wait_emitted(1));  // the worker waits in this emit until released
  RawConnection gone(host.port());
  ASSERT_TRUE(gone.open());
  gone.send(text_send("gone"));
  ASSERT_TRUE(wait_until([&] { return host.state().send_queue.size() == 1; }));
  gone.close();
  ASSERT_TRUE(wait_until([&] { return host.state().connections.size() == 1; }));
  RawConnection after(host.port());
  ASSERT_TRUE(after.open());
  after.send(text_send("after"));
  ASSERT_TRUE(wait_until([&] { return host.state().send_queue.size() == 2; }));
  host.release();

  ASSERT_TRUE(host.wait_emitted(2));
  const auto emitted = host.emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].payload["content"], "first");
  EXPECT_EQ(emitted[1].payload["content"], "after");
  for (std::size_t i = 0; i < emitted.size(); ++i) {
    EXPECT_TRUE(
        host.invoke("gateway_resolve_send_request", send_answer(emitted[i].payload["requestId"]))
            .ok);
  }
  EXPECT_NE(read_through(first, R"("success":true)").find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(read_through(after, R"("success":true)").find("HTTP/1.1 200"), std::string::npos);
}

// Many clients that go at once, while their sends wait for the front end or in the queue, give
// up their places; the queue hands none of the queued sends on, and the sends that reached the
// front end leave their entries until the front end's time-out, not after it. The gateway
// serves the next client as before.
TEST(GatewayConnections, ManyClientsThatGoAtOnceLeaveNothingBehind) {
  constexpr std::size_t kClients = 48;
  GatewayHost host;
  {
    // The front end's time-out ends the first sends' entries.
    const std::scoped_lock lock(host.state().config_mutex);
    host.state().config.request_timeout = std::chrono::seconds(1);
  }
  const auto send_from_each = [&](std::vector<std::unique_ptr<RawConnection>>& clients) {
    for (std::size_t i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<RawConnection>(host.port()));
      ASSERT_TRUE(clients.back()->open());
      clients.back()->send(text_send("c" + std::to_string(i)));
    }
  };

  // Their sends reached the front end, which answers none of them.
  std::vector<std::unique_ptr<RawConnection>> waiting;
  send_from_each(waiting);
  ASSERT_TRUE(host.wait_emitted(kClients));
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    if (i % 2 == 0)
      waiting[i]->close();
    else
      waiting[i]->reset();
  }
  ASSERT_TRUE(wait_until([&] { return host.state().connections.size() == 0; }));
  ASSERT_TRUE(wait_until([&] { return host.state().pending_sends.size() == 0; }));

  // Their sends wait in the queue behind one the front end holds.
  wait_long_for_the_front_end(host);
  host.hold();
  RawConnection first(host.port());
  ASSERT_TRUE(first.open());
  first.send(text_send("first"));
  ASSERT_TRUE(host.wait_emitted(kClients + 1));
  std::vector<std::unique_ptr<RawConnection>> queued;
  send_from_each(queued);
  ASSERT_TRUE(wait_until([&] { return host.state().send_queue.size() == kClients; }));
  for (auto& client : queued) client->close();
  ASSERT_TRUE(wait_until([&] { return host.state().connections.size() == 1; }));
  host.release();
  RawConnection after(host.port());
  ASSERT_TRUE(after.open());
  after.send(text_send("after"));
  ASSERT_TRUE(host.wait_emitted(kClients + 2));
  const auto emitted = host.emitted();
  ASSERT_EQ(emitted.size(), kClients + 2);
  EXPECT_EQ(emitted[kClients].payload["content"], "first");
  EXPECT_EQ(emitted[kClients + 1].payload["content"], "after");
  EXPECT_EQ(host.state().send_queue.size(), 0u);
  EXPECT_TRUE(
      host.invoke("gateway_resolve_send_request", send_answer(emitted.back().payload["requestId"]))
          .ok);
  EXPECT_NE(read_through(after, R"("success":true)").find("HTTP/1.1 200"), std::string::npos);
}

// A client still there while its send waits gets its answer: one that keeps its connection
// open, and one that has sent its next request already (which is answered after it).
TEST(GatewayConnections, AClientStillThereWhileItsSendWaitsGetsItsAnswer) {
  GatewayHost host;
  wait_long_for_the_front_end(host);
  struct Case {
    const char* name;
    std::string after;   // sent once the send has reached the front end
    const char* second;  // the answer that follows the send's, if any
  };
  const Case cases[] = {
      {"kept open", "", nullptr},
      {"a pipelined request", kHealth, R"({"status":"ok"})"},
  };
  std::size_t sends = 0;
  for (const Case& c : cases) {
    RawConnection client(host.port());
    ASSERT_TRUE(client.open()) << c.name;
    client.send(text_send("hi"));
    ASSERT_TRUE(host.wait_emitted(++sends)) << c.name;
    // The gateway has the pipelined bytes before the answer goes back.
    if (!c.after.empty()) {
      ASSERT_TRUE(send_and_wait_taken(client, c.after)) << c.name;
    }
    const std::string request_id = host.emitted().back().payload["requestId"];
    EXPECT_TRUE(host.invoke("gateway_resolve_send_request", send_answer(request_id)).ok) << c.name;
    const std::string got = read_through(client, R"("success":true)");
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << c.name << ": " << got;
    if (c.second != nullptr) {
      EXPECT_NE(read_through(client, c.second).find(c.second), std::string::npos) << c.name;
    }
    EXPECT_FALSE(client.closed()) << c.name;
  }
}

// The tests' own reads give up no earlier than their wait: what is left of it is rounded up
// when it becomes the poll's time-out.
TEST(GatewayConnections, ATestReadGivesUpNoEarlierThanItsWait) {
  GatewayHost host;
  RawConnection client(host.port());
  ASSERT_TRUE(client.open());
  for (int round = 0; round < 20; ++round) {
    for (const auto wait : {std::chrono::milliseconds(1), std::chrono::milliseconds(7)}) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(client.read(1, wait), "");
      EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
    }
  }
}

gateway::ConnectionLimits short_deadlines() {
  gateway::ConnectionLimits limits;
  limits.request_head = std::chrono::milliseconds(200);
  limits.request_body = std::chrono::milliseconds(200);
  limits.answer_write = std::chrono::milliseconds(200);
  limits.ws_auth = std::chrono::milliseconds(200);
  return limits;
}

// A connection that sends nothing, or a request in part, or stays idle after its answer, is
// closed at its deadline.
TEST(GatewayConnections, IdleAndSlowRequestsAreClosedAtTheirDeadline) {
  HostOptions options;
  options.limits = short_deadlines();
  GatewayHost host(options);
  struct Case {
    const char* name;
    std::string sent;
    const char* answer;  // what comes before the close, if anything
  };
  const Case cases[] = {
      {"nothing", "", ""},
      {"a head in part", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n", ""},
      {"a body in part",
       "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       "Content-Length: 100\r\n\r\n{\"targetType\":",
       ""},
      {"idle after an answer", kHealth, "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    RawConnection client(host.port());
    ASSERT_TRUE(client.open()) << c.name;
    client.send(c.sent);
    const std::string got = client.read_all();
    EXPECT_TRUE(client.closed()) << c.name;
    EXPECT_EQ(got.rfind(c.answer, 0), 0u) << c.name << ": " << got;
  }
  EXPECT_TRUE(wait_until([&] { return host.state().connections.size() == 0; }));
}

// The body deadline of a client with the token measures a stall, as the write deadline does: a
// body sent slowly but steadily, for several times the deadline, is read whole and answered.
// Without the token the whole body has the deadline.
TEST(GatewayConnections, ABodySentSlowlyWithTheTokenIsReadWhole) {
  HostOptions options;
  options.limits.request_body = std::chrono::milliseconds(500);
  GatewayHost host(options);
  const std::string with_token = std::string("Authorization: Bearer ") + kToken + "\r\n";
  constexpr std::size_t kBody = 300;
  struct Case {
    const char* name;
    std::string head;
    const char* answer;  // what the answer begins with; empty: closed unanswered
  } cases[] = {
      {"a text send with the token",
       "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           with_token,
       "HTTP/1.1 400"},
      {"an image upload with the token",
       "POST /sendGroupImage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
       "boundary=b\r\n" +
           with_token,
       "HTTP/1.1 400"},
      {"a text send without the token",
       "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n", ""},
  };
  for (const Case& c : cases) {
    RawConnection client(host.port());
    ASSERT_TRUE(client.open()) << c.name;
    client.send(c.head + "Content-Length: " + std::to_string(kBody) + "\r\n\r\n");
    // 10 bytes every 50 ms: a second and a half for the body, three deadlines, none stalled.
    for (std::size_t sent = 0; sent < kBody; sent += 10) {
      client.send(std::string(10, ' '));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string got = read_through(client, "\r\n\r\n");
    if (*c.answer == '\0') {
      EXPECT_EQ(got, "") << c.name;
      EXPECT_TRUE(client.closed()) << c.name;
    } else {
      EXPECT_EQ(got.rfind(c.answer, 0), 0u) << c.name << ": " << got;
    }
  }
}

// A client that sends requests and reads none of the answers: once its socket is full, the
// answer under way is cut off at its deadline.
TEST(GatewayConnections, AClientThatReadsNoAnswerIsClosedAtTheWritesDeadline) {
  HostOptions options;
  options.limits = short_deadlines();
  GatewayHost host(options);
  RawConnection client(host.port());
  ASSERT_TRUE(client.open(4096));
  std::string requests;
  for (int i = 0; i < 100'000; ++i) requests += kHealth;
  // The sends stall once the gateway has stopped reading; they end when it closes (or when
  // the test gives up).
  std::atomic<bool> give_up{false};
  std::thread sender([&] {
    std::string_view left = requests;
    while (!left.empty() && !give_up) {
      const ssize_t n = ::send(client.fd(), left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        left.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        break;
      } else {
        pollfd writable{client.fd(), POLLOUT, 0};
        (void)::poll(&writable, 1, 100);
      }
    }
  });
  EXPECT_TRUE(wait_until([&] { return host.state().connections.size() == 0; }));
  give_up = true;
  sender.join();
}

// An image as large as the test wants, at once.
class LargeImage final : public gateway::ImageFetcher {
 public:
  explicit LargeImage(std::size_t size) : size_(size) {}
  asio::awaitable<std::variant<gateway::FetchedImage, gateway::FetchError>> fetch(
      gateway::FetchRequest /*request*/) override {
    co_return gateway::FetchedImage{200, "image/png", std::string(size_, 'x')};
  }

 private:
  std::size_t size_;
};

// The write deadline measures a stall, not the whole answer: a client that reads a large answer
// slowly but steadily, for several times the deadline, gets all of it.
TEST(GatewayConnections, ASlowSteadyReaderGetsTheWholeAnswer) {
  HostOptions options;
  options.limits.answer_write = std::chrono::seconds(1);
  GatewayHost host(options);
  // Well past what the sockets buffer (the sending side's grows to 4 MiB, and the socket is
  // writable again only once a third of that is taken).
  constexpr std::size_t kImage = 32 * 1024 * 1024;
  host.state().image_fetcher = std::make_shared<LargeImage>(kImage);
  RawConnection client(host.port());
  ASSERT_TRUE(client.open(1024 * 1024));
  client.send(std::string("GET /imageProxy?url=http%3A%2F%2F127.0.0.1%3A1%2Fa.png HTTP/1.1\r\n") +
              "Host: 127.0.0.1\r\nAuthorization: Bearer " + kToken + "\r\n\r\n");
  const auto start = std::chrono::steady_clock::now();
  std::string got;
  // 1 MiB every tenth of a second: the socket takes a part well within every deadline.
  std::size_t whole = std::string::npos;  // the answer's size, once its head is in
  while (got.size() < whole) {
    const std::string more = client.read(std::min<std::size_t>(1024 * 1024, whole - got.size()));
    got += more;
    if (const std::size_t head_end = got.find("\r\n\r\n"); head_end != std::string::npos) {
      whole = head_end + 4 + kImage;
    }
    if (more.empty() || client.closed()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 200);
  const std::size_t head_end = got.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  EXPECT_EQ(got.size() - head_end - 4, kImage);
  EXPECT_FALSE(client.closed());
  // The answer took longer than one deadline: a deadline on the whole write would have cut it.
  EXPECT_GT(took, 2 * options.limits.answer_write);
}

// A WebSocket session that has not authenticated by its deadline is closed; one that has stays.
TEST(GatewayConnections, WebSocketSessionsWithoutAuthAreClosedAtTheirDeadline) {
  HostOptions options;
  options.limits = short_deadlines();
  GatewayHost host(options);
  const std::string upgrade = kUpgrade;
  RawConnection silent(host.port());
  ASSERT_TRUE(silent.open());
  silent.send(upgrade);
  const std::string got = silent.read_all();
  EXPECT_EQ(got.rfind("HTTP/1.1 101", 0), 0u) << got;
  EXPECT_TRUE(silent.closed());
  EXPECT_TRUE(wait_until([&] { return host.state().events.receiver_count() == 0; }));

  // A masked text frame holding the right auth.
  const std::string auth = std::string(R"({"type":"auth","token":")") + kToken + "\"}";
  const std::string frame = masked_text_frame(auth);
  RawConnection client(host.port(), std::chrono::milliseconds(2000));
  ASSERT_TRUE(client.open());
  client.send(upgrade);
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    const std::string more = client.read(1);
    if (more.empty()) break;
    head += more;
  }
  ASSERT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
  client.send(frame);
  ASSERT_TRUE(wait_until([&] { return host.state().authenticated_count.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three deadlines
  client.send(frame);
  std::string replies;
  while (count_of(replies, "\"authenticated\":true") < 2 && !client.closed()) {
    const std::string more = client.read(1);
    if (more.empty()) break;
    replies += more;
  }
  EXPECT_EQ(count_of(replies, "\"authenticated\":true"), 2u) << replies;
  EXPECT_EQ(host.state().authenticated_count.load(), 1u);
}

// Without the token, a route whose answer the body cannot change (all but the text sends, whose
// JSON faults come before the token's) is answered from the request's head: the body is not
// waited for, nor held, and the connection closes after the answer.
TEST(GatewayConnections, WithoutTheTokenABodyThatCannotChangeTheAnswerIsNotRead) {
  GatewayHost host;
  struct Case {
    std::string request;
    const char* answer;
  } cases[] = {
      {"GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n",
       "HTTP/1.1 401"},
      {"GET /groupMembers HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer wrong\r\n"
       "Transfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 400"},
      {"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\nabc",
       "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    RawConnection client(host.port());
    ASSERT_TRUE(client.open());
    client.send(c.request);
    const std::string got = read_through(client, "\r\n\r\n");
    EXPECT_EQ(got.rfind(c.answer, 0), 0u) << c.request << " -> " << got;
    EXPECT_NE(got.find("Connection: close"), std::string::npos) << got;
  }
  EXPECT_EQ(host.state().unproven_bytes.held(), 0u);
}

std::string send_head(std::size_t length, const std::string& authorization = "") {
  return "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         authorization + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Text sends without the token are read (their JSON faults are answered first) within one budget
// for all of them: a body the budget cannot hold now is answered 503 at once, unread; bodies
// with the token are not counted; the budget is free again once the bodies are gone.
TEST(GatewayConnections, BodiesWithoutTheTokenShareOneBudget) {
  HostOptions options;
  options.limits.unproven_bytes = 3 * 1024 * 1024;
  GatewayHost host(options);
  constexpr std::size_t kBody = 2 * 1024 * 1024;
  RawConnection unfinished(host.port());
  ASSERT_TRUE(unfinished.open());
  unfinished.send(send_head(kBody) + R"({"targetType":"user",)");
  ASSERT_TRUE(wait_until([&] { return host.state().unproven_bytes.held() == kBody; }));

  const std::string chunked_head =
      "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  for (const std::string& head : {send_head(kBody), send_head(kBody / 2 + 1), chunked_head}) {
    RawConnection refused(host.port());
    ASSERT_TRUE(refused.open());
    refused.send(head);
    const std::string got = read_through(refused, "without a valid token");
    EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << head << " -> " << got;
    EXPECT_NE(got.find("Failed to buffer the request body: "), std::string::npos) << got;
  }
  // With the token: read whole, and answered for what it is.
  RawConnection holder(host.port());
  ASSERT_TRUE(holder.open());
  holder.send(send_head(kBody, std::string("Authorization: Bearer ") + kToken + "\r\n") +
              std::string(kBody, ' '));
  const std::string held_answer = read_through(holder, "\r\n\r\n");
  EXPECT_EQ(held_answer.rfind("HTTP/1.1 400", 0), 0u) << held_answer;
  EXPECT_EQ(host.state().unproven_bytes.held(), kBody);

  ::shutdown(unfinished.fd(), SHUT_RDWR);
  ASSERT_TRUE(wait_until([&] { return host.state().unproven_bytes.held() == 0; }));
  const std::string send = R"({"targetType":"user","targetId":"u","content":"c"})";
  RawConnection later(host.port());
  ASSERT_TRUE(later.open());
  later.send(send_head(send.size()) + send);
  EXPECT_EQ(read_through(later, "\r\n\r\n").rfind("HTTP/1.1 401", 0), 0u);
  EXPECT_TRUE(wait_until([&] { return host.state().unproven_bytes.held() == 0; }));
}

// Sends `bytes` until they are all sent, the gateway closes the connection or 20 seconds pass;
// how many were sent.
std::size_t send_while_taken(RawConnection& client, std::string_view bytes) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t sent = 0;
  while (sent < bytes.size() && std::chrono::steady_clock::now() < give_up) {
    const ssize_t n =
        ::send(client.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      break;
    } else {
      pollfd writable{client.fd(), POLLOUT, 0};
      (void)::poll(&writable, 1, 100);
    }
  }
  return sent;
}

// What frames a chunked body (a chunk's size line, the trailer after the last chunk) is read
// into a bounded buffer, with or without the token: a line that never ends is not held whole,
// the connection closes long before the sender is done, and the budget is free again. Framing of
// a sound size is read as before.
TEST(GatewayConnections, AChunkedBodysFramingThatNeverEndsIsNotHeld) {
  GatewayHost host;
  // Far more than the sockets between the two sides can buffer.
  const std::string endless(64 * 1024 * 1024, 'a');
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  const std::string json_head =
      "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  const std::string image_head =
      std::string("POST /sendGroupImage HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
      "Authorization: Bearer " + kToken + "\r\nContent-Type: multipart/form-data; boundary=b\r\n";
  struct Case {
    const char* name;
    std::string start;
  } cases[] = {
      {"a size line without the token", json_head + chunked + "1;"},
      {"a trailer without the token", json_head + chunked + "1\r\n{\r\n0\r\nX-Trailer: "},
      {"a size line with the token",
       json_head + "Authorization: Bearer " + kToken + "\r\n" + chunked + "1;"},
      {"a size line of an image upload", image_head + chunked + "1;"},
  };
  for (const Case& c : cases) {
    RawConnection client(host.port());
    ASSERT_TRUE(client.open()) << c.name;
    client.send(c.start);
    EXPECT_LT(send_while_taken(client, endless), endless.size()) << c.name;
  }
  // Framing of a sound size goes through: a 2 MiB body in 1 KiB chunks, each with an extension,
  // then a trailer, read whole (and answered for the JSON it is not).
  std::string body;
  const std::string extension = ";name=" + std::string(200, 'v');
  for (int i = 0; i < 2048; ++i)
    body += "400" + extension + "\r\n" + std::string(1024, ' ') + "\r\n";
  body += "0\r\nX-Trailer: " + std::string(2000, 't') + "\r\n\r\n";
  for (const std::string& authorization :
       {std::string(), "Authorization: Bearer " + std::string(kToken) + "\r\n"}) {
    RawConnection client(host.port());
    ASSERT_TRUE(client.open());
    client.send(json_head + authorization + chunked + body);
    const std::string got = read_through(client, "JSON: ");
    EXPECT_EQ(got.rfind("HTTP/1.1 400", 0), 0u) << authorization << got;
  }
  EXPECT_TRUE(wait_until([&] { return host.state().unproven_bytes.held() == 0; }));
  EXPECT_TRUE(wait_until([&] { return host.state().connections.size() == 0; }));
}

// Opens a WebSocket session on `client`; whether the gateway switched protocols.
bool upgrade(RawConnection& client) {
  client.send(kUpgrade);
  return read_through(client, "\r\n\r\n").rfind("HTTP/1.1 101", 0) == 0;
}

// Before its auth a session reads only small messages, and the part of one past its first bytes
// only within the budget of connections without the token; an auth, small, is read whatever
// that budget holds.
TEST(GatewayConnections, MessagesBeforeTheAuthShareTheBudgetAndAnAuthIsAlwaysRead) {
  HostOptions options;
  options.limits.unproven_bytes = 100 * 1024;
  GatewayHost host(options);
  // A message of 60,000 bytes of which 10,000 came: it holds a share.
  RawConnection unfinished(host.port());
  ASSERT_TRUE(unfinished.open());
  ASSERT_TRUE(upgrade(unfinished));
  unfinished.send(masked_frame_head(60000) + std::string(10000, ' '));
  ASSERT_TRUE(wait_until([&] { return host.state().unproven_bytes.held() > 0; }));

  // Another session's message past its first bytes finds no room: the session ends.
  RawConnection refused(host.port());
  ASSERT_TRUE(refused.open());
  ASSERT_TRUE(upgrade(refused));
  refused.send(masked_text_frame(std::string(10000, ' ')));
  EXPECT_EQ(refused.read_all(), "");
  EXPECT_TRUE(refused.closed());

  RawConnection authenticating(host.port());
  ASSERT_TRUE(authenticating.open());
  ASSERT_TRUE(upgrade(authenticating));
  authenticating.send(
      masked_text_frame(std::string(R"({"type":"auth","token":")") + kToken + "\"}"));
  EXPECT_NE(read_through(authenticating, R"("authenticated":true)").find(R"("authenticated":true)"),
            std::string::npos);

  ::shutdown(unfinished.fd(), SHUT_RDWR);
  EXPECT_TRUE(wait_until([&] { return host.state().unproven_bytes.held() == 0; }));
}

}  // namespace
}  // namespace varnik::testing
