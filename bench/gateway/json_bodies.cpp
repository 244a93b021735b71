/*
 * Times the JSON readers on bodies of many shapes and records their heap peaks, each beside a
 * plain body. Generators build the bodies to fit a byte budget, reader_figures runs them through
 * one reader and hands back the body with the highest peak, and json_body_benchmarks then posts
 * that body to the live gateway. The measurements go through heap_peak_of, whose counters are
 * global, so they run one after another.
 */
#include "json_bodies.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "gateway/json_text.hpp"
#include "gateway/records.hpp"
#include "gateway/routes.hpp"
#include "gateway/ws_message.hpp"
#include "heap_count.hpp"
#include "loopback_socket.hpp"

namespace {

using namespace varnik;

// The WebSocket layer's own limit on a message.
constexpr std::size_t kMessageLimit = 16 * 1024 * 1024;
constexpr int kRuns = 3;

// Reserves the full length first, so building a body of many megabytes does not reallocate as it
// grows.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// One shape of body: what fills it besides a text send's three members.
struct Shape {
  const char* name;
  // The ignored member's value, in at most `budget` bytes; none: the plain body.
  std::function<std::string(std::size_t budget)> bulk;
};

// A text send of `size` bytes (or, `websocket`, a sendMessage message whose payload is one)
// whose content fills it.
std::string plain_body(std::size_t size, bool websocket) {
  const std::string head = websocket ? R"({"type":"sendMessage","request_id":"r","payload":)" : "";
  const std::string tail = websocket ? "}" : "";
  const std::string send_head = R"({"targetType":"user","targetId":"u","content":")";
  // The 2 is the closing quote and brace of the send. Without the WebSocket wrapper the fixed part
  // is 47 + 2 = 49 bytes, so a size of 1024 gives 975 bytes of content. `size` must be at least
  // the fixed part, or the unsigned subtraction wraps.
  const std::size_t fixed = head.size() + send_head.size() + 2 + tail.size();
  return head + send_head + std::string(size - fixed, 'x') + "\"}" + tail;
}

// A body of at most `size` bytes, as plain_body, with the shape's bulk in an ignored member.
std::string shaped_body(const Shape& shape, std::size_t size, bool websocket) {
  if (!shape.bulk) return plain_body(size, websocket);
  const std::string head =
      std::string(websocket ? R"({"type":"sendMessage","request_id":"r","payload":)" : "") +
      R"({"targetType":"user","targetId":"u","content":"x","m":)";
  // The second brace closes the WebSocket message around the payload.
  const std::string tail = websocket ? "}}" : "}";
  // The bulk gets what the wrapping leaves: for a plain send of 1024 bytes, 54 of head and 1 of
  // tail leave a budget of 969. A shape may fall a few bytes short, as it repeats whole pieces.
  return head + shape.bulk(size - head.size() - tail.size()) + tail;
}

// The plain shape must stay first: reader_figures takes entry 0 as the baseline and leaves it out
// of the search for the worst.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"plain (one long text)", nullptr},
      {"nested objects around repeats (D = R)",
       [](std::size_t budget) {
         // Each level costs 12 bytes: 5 to open it, 6 for one repeated member and 1 to close it. A
         // budget of 26 gives n = 2 and a text of 25 bytes, two objects around one that holds "k"
         // twice. The budget must allow n of at least 1, since pop_back needs a character.
         const std::size_t n = (budget - 2) / 12;
         std::string members = repeat(R"("k":1,)", n);
         members.pop_back();
         return repeat(R"({"a":)", n) + "{" + members + "}" + repeat("}", n);
       }},
      {"deep arrays",
       [](std::size_t budget) { return repeat("[", budget / 2) + repeat("]", budget / 2); }},
      {"deep objects",
       [](std::size_t budget) {
         // Four bytes open a level and one closes it, around a single 1: a budget of 11 gives two
         // levels in exactly 11 bytes.
         const std::size_t n = (budget - 1) / 5;
         return repeat(R"({"":)", n) + "1" + repeat("}", n);
       }},
      {"many empty objects",
       [](std::size_t budget) {
         std::string out = "[" + repeat("{},", (budget - 1) / 3);
         // The last comma becomes the closing bracket, so the list needs only one byte beyond its
         // pieces: a budget of 10 holds three objects.
         out.back() = ']';
         return out;
       }},
      {"many empty arrays",
       [](std::size_t budget) {
         std::string out = "[" + repeat("[],", (budget - 1) / 3);
         out.back() = ']';
         return out;
       }},
      {"many short keys",
       [](std::size_t budget) {
         std::string out = "{";
         for (std::size_t i = 0;; ++i) {
           std::string member = "\"" + std::to_string(i) + "\":1,";
           // The members vary in length as the counter gains digits, so the fit is tested one by
           // one. The keys are all different, unlike in the shapes built on repeats.
           if (out.size() + member.size() + 1 > budget) break;
           out += member;
         }
         out.back() = '}';
         return out;
       }},
      {"many numbers",
       [](std::size_t budget) {
         std::string out = "[" + repeat("1,", (budget - 1) / 2);
         out.back() = ']';
         return out;
       }},
      {"escaped text",
       [](std::size_t budget) { return "\"" + repeat(R"(\u00e9)", (budget - 2) / 6) + "\""; }},
  };
  return all;
}

// The repeats of the top object, which the reader notes: `"k":1` given over and over.
std::string top_repeats(std::size_t size) {
  // Here the repeats sit beside the send's own members, not inside an ignored one. For 1024 bytes,
  // the 50 of the head leave room for 162 repeats, 1022 bytes in all.
  const std::string head = R"({"targetType":"user","targetId":"u","content":"x",)";
  std::string members = repeat(R"("k":1,)", (size - head.size() - 1) / 6);
  members.back() = '}';
  return head + members;
}

// What a text send route does with a body before any token is checked.
void read_as_text_send(const std::string& body) {
  // Each step runs only if the one before succeeded, so a body refused early is measured only as
  // far as it got.
  auto parsed = gateway::parse_json_document(body);
  if (!parsed) return;
  if (!parsed->refuse_repeated({}, gateway::SendMessageRequest::keys)) return;
  (void)gateway::SendMessageRequest::read_arg(parsed->value);
}

struct Figure {
  double ms = 0;
  std::size_t peak = 0;
};

// The median time of `runs` runs and the highest heap peak among them.
Figure measure(const std::function<void()>& work, int runs) {
  std::vector<double> times;
  std::size_t peak = 0;
  for (int run = 0; run < runs; ++run) {
    // The clock runs inside the armed stretch, so the small growth of `times` counts towards the
    // peak too.
    peak = std::max(peak, heap_peak_of([&] {
                      const auto start = std::chrono::steady_clock::now();
                      work();
                      times.push_back(std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
                    }));
  }
  std::sort(times.begin(), times.end());
  // With three runs this is the middle one, with one run that run itself; an even count would give
  // the upper of the middle two. `runs` must be at least 1.
  return {times[times.size() / 2], peak};
}

void print(const char* name, std::size_t size, const Figure& figure, const Figure& plain,
           bool worst) {
  // The floors under the plain figures keep the ratios from dividing by zero. A peak of 4,194,304
  // bytes for a 1 MiB body prints as 4.2 MB and 4.0 B a byte, and as 2.0x beside a plain peak of
  // half that.
  fmt::print(
      "  {:<40} {:>6} KiB  {:>8.1f} ms ({:>5.1f}x)  peak {:>7.1f} MB ({:>4.1f} B a byte, "
      "{:>5.1f}x){}\n",
      name, size / 1024, figure.ms, figure.ms / std::max(plain.ms, 1e-3),
      static_cast<double>(figure.peak) / 1e6,
      static_cast<double>(figure.peak) / static_cast<double>(size),
      static_cast<double>(figure.peak) / std::max<double>(1.0, static_cast<double>(plain.peak)),
      worst ? "  <- worst" : "");
}

// Each shape through `read` at `size`; gives the worst shape's body (by peak heap).
std::string reader_figures(const char* what, std::size_t size, bool websocket, int runs,
                           const std::function<void(const std::string&)>& read) {
  fmt::print("{} ({} KiB; median time of {} runs, heap peak; beside the plain body's)\n", what,
             size / 1024, runs);
  // The bodies are built before any measurement, so their own memory is not in the figures.
  std::vector<std::pair<const char*, std::string>> bodies;
  for (const Shape& shape : shapes())
    bodies.emplace_back(shape.name, shaped_body(shape, size, websocket));
  // Left out for WebSocket because top_repeats writes a bare send without the message around it.
  if (!websocket) bodies.emplace_back("repeated keys in the top object", top_repeats(size));
  std::vector<Figure> figures;
  for (const auto& [name, body] : bodies) {
    figures.push_back(measure([&] { read(body); }, runs));
  }
  // Starts past the plain body, so the worst is always another shape; on a tie the earlier one
  // stays.
  std::size_t worst = 1;
  for (std::size_t i = 1; i < figures.size(); ++i) {
    if (figures[i].peak > figures[worst].peak) worst = i;
  }
  for (std::size_t i = 0; i < figures.size(); ++i) {
    print(bodies[i].first, bodies[i].second.size(), figures[i], figures[0], i == worst);
  }
  return bodies[worst].second;
}

// POSTs `body` to /sendMessage without a token and reads the whole answer; its status line.
std::string post_unauthenticated(std::uint16_t port, const std::string& body) {
  const int fd = open_loopback(port);
  if (fd < 0) return "no connection";
  const std::string request =
      "POST /sendMessage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::string_view left = request; !left.empty();) {
    // The gateway may answer and close before it has taken the whole body. MSG_NOSIGNAL turns the
    // SIGPIPE that could end the program into an error, and the answer is still read afterwards.
    const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string answer;
  char buffer[4096];
  // Reads until the peer closes, which the request's "Connection: close" asks for.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // With no line end in the answer, find gives npos and whatever arrived is returned, possibly
  // nothing.
  return answer.substr(0, answer.find("\r\n"));
}

}  // namespace

void json_body_benchmarks(std::uint16_t port) {
  const std::size_t body_size = gateway::kBodyLimit;
  const std::string worst = reader_figures("JSON bodies, as a text send reads them", body_size,
                                           false, kRuns, read_as_text_send);
  // One run only, at the much larger message limit; its worst body is not used further.
  reader_figures("WebSocket messages, as a session reads them", kMessageLimit, true, 1,
                 [](const std::string& text) { (void)gateway::read_ws_message(text); });

  // Sized to the worst body rather than to the limit, so both posts carry the same number of
  // bytes.
  const std::string plain = plain_body(worst.size(), false);
  std::string status;
  // The client's copy of the body inside the request is allocated while counting, so it is part of
  // both peaks.
  const Figure plain_post = measure([&] { status = post_unauthenticated(port, plain); }, kRuns);
  // Kept now because the next measurement overwrites `status`; each line printed shows the status
  // of its last run.
  const std::string plain_status = status;
  const Figure worst_post = measure([&] { status = post_unauthenticated(port, worst); }, kRuns);
  fmt::print("POST /sendMessage without a token ({} KiB; the process's heap peak meanwhile)\n",
             worst.size() / 1024);
  print(("plain: " + plain_status).c_str(), plain.size(), plain_post, plain_post, false);
  print(("worst: " + status).c_str(), worst.size(), worst_post, plain_post, false);
}
