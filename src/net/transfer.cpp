/*
 * Runs one HTTP exchange, redirects included, and delivers one result. After start, begin sets up
 * curl and begin_hop gives it one request; from there curl's callbacks register sockets and a
 * timer, their waits end in drive, and drive hands a finished hop to hop_done, which follows a
 * redirect through begin_hop or calls finish. The strand serialises this work, so the members need
 * no lock, and each pending wait holds a shared pointer that keeps the transfer alive. The curl
 * callbacks never call finish, which would destroy the multi handle inside its own call; they
 * leave their reason in a member and return.
 */
#include "net/transfer.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/strand.hpp>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/curl_library.hpp"
#include "net/inheritable_descriptors.hpp"

namespace varnik::net::detail {
namespace {

struct MultiDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURLM* m) const { curl->multi_cleanup(m); }
};
struct EasyDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURL* e) const { curl->easy_cleanup(e); }
};
struct ListDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};

// The receive buffer of a transfer whose body goes to a sink.
constexpr long kSinkBufferBytes = 512L * 1024;

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The end also loses CR and LF because curl passes a header line with its line break: "
// text/html\r\n" becomes "text/html".
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// Headers that must not follow a redirect to another origin.
bool is_credential_header(std::string_view name) {
  return equals_ignore_case(name, "authorization") || equals_ignore_case(name, "cookie") ||
         equals_ignore_case(name, "proxy-authorization");
}

// Headers that describe a body; follow removes them when a redirect drops the body.
bool is_content_header(std::string_view name) {
  return equals_ignore_case(name, "content-type") || equals_ignore_case(name, "content-length") ||
         equals_ignore_case(name, "content-encoding") ||
         equals_ignore_case(name, "transfer-encoding");
}

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  // Members are initialised in declaration order: completion_executor_ copies the executor before
  // strand_ moves from it, and both timers need strand_ ready. The deadline counts from here, so
  // the wait for the strand and all redirect hops share one budget.
  Transfer(asio::any_io_executor executor, PreparedRequest request, FetchHandler handler)
      : completion_executor_(executor),
        strand_(asio::make_strand(std::move(executor))),
        timer_(strand_),
        stall_timer_(strand_),
        request_(std::move(request)),
        handler_(std::move(handler)) {
    if (request_.timeout) deadline_ = std::chrono::steady_clock::now() + *request_.timeout;
  }

  // Covers a transfer whose queued handlers are destroyed without running; its own handler is then
  // destroyed uncalled.
  ~Transfer() { teardown(); }

  // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
  // object.
  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->begin(); });
  }

 private:
  struct Socket {
    Socket(asio::strand<asio::any_io_executor>& strand, std::uint64_t id, bool owned)
        : descriptor(strand), id(id), owned(owned) {}
    asio::posix::stream_descriptor descriptor;
    // Tells apart two sockets that had the same number: if 9 was registered with id 3, closed, and
    // opened again with id 4, a late wait for 9 and 3 gets null from find.
    std::uint64_t id;
    bool owned;  // opened by us for curl (closed through us), or curl's own (only watched)
    int want = 0;
    bool read_pending = false;
    bool write_pending = false;
  };

  void begin() {
    Result<const CurlLibrary*> library = curl_library();
    if (!library) return finish(fail(library.error()));
    curl_ = *library;
    // The multi handle's wake-up pair stays out of the programs started while it is open.
    const std::vector<DescriptorId> inheritable = inheritable_descriptors();
    multi_ = std::unique_ptr<CURLM, MultiDeleter>(curl_->multi_init(), MultiDeleter{curl_});
    close_on_exec_since(inheritable);
    if (!multi_) return finish(send_error());
    curl_->multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &Transfer::on_socket);
    curl_->multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_->multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &Transfer::on_timer);
    curl_->multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
    if (request_.stall_timeout) {
      // The count starts before any byte arrives, so a server that never answers is a stall too.
      last_data_ = std::chrono::steady_clock::now();
      watch_stall();
    }
    begin_hop();
  }

  // Fires stall_timeout after the last byte received; a byte since then moves it on.
  void watch_stall() {
    // Received bytes move last_data_, not the timer. With a limit of 30 s and a byte at 20 s, the
    // wait set for 30 s fires, sees 10 s of silence and is set again for 50 s.
    stall_timer_.expires_at(last_data_ + *request_.stall_timeout);
    stall_timer_.async_wait(asio::bind_executor(
        strand_, [self = shared_from_this()](const boost::system::error_code& ec) {
          // A wait that had already expired when finish cancelled it still arrives without an
          // error, hence the check of finished_.
          if (ec || self->finished_) return;
          if (std::chrono::steady_clock::now() - self->last_data_ < *self->request_.stall_timeout) {
            self->watch_stall();
            return;
          }
          std::string text =
              stall_error_text(self->request_.url.text, *self->request_.stall_timeout);
          if (self->head_complete_) return self->body_failed(std::move(text));
          self->finish(fail(std::move(text)));
        }));
  }

  // A failure after the response head: the response with its failure, when the caller asked
  // for it, else the failure alone.
  void body_failed(std::string text) {
    if (!request_.keep_head_on_body_failure) return finish(fail(std::move(text)));
    HttpResponse response;
    response.status = static_cast<std::uint16_t>(status_);
    response.url = request_.url.text;
    response.headers = std::move(response_headers_);
    response.body = std::move(body_);
    response.body_error = std::move(text);
    finish(std::move(response));
  }

  Error send_error() const {
    return fail("error sending request for url (" + request_.url.text + ")");
  }

  // The headers of this hop: the token only while the URL has the token's origin.
  std::vector<const Header*> hop_headers() const {
    std::vector<const Header*> out;
    // Without a token_origin no header is withheld. token_dropped_ outlasts the hop: after a chain
    // from the token's origin to another and back, the token stays out.
    const bool token_allowed = !token_dropped_ && (!request_.token_origin ||
                                                   request_.url.origin() == *request_.token_origin);
    for (const Header& header : request_.headers) {
      if (request_.token_origin && equals_ignore_case(header.name, kTokenHeader) &&
          !token_allowed) {
        continue;
      }
      out.push_back(&header);
    }
    return out;
  }

  // Builds a fresh easy handle, so no option of an earlier hop remains, while the multi handle and
  // its connections are kept. It does not drive the transfer itself: adding the handle makes curl
  // ask for a timer, and the drive that follows from it starts the work.
  void begin_hop() {
    status_ = 0;
    head_complete_ = false;
    too_large_ = false;
    sink_error_.reset();
    response_headers_.clear();
    body_.clear();

    easy_ = std::unique_ptr<CURL, EasyDeleter>(curl_->easy_init(), EasyDeleter{curl_});
    if (!easy_) return finish(send_error());
    CURL* e = easy_.get();
    curl_->easy_setopt(e, CURLOPT_URL, request_.url.text.c_str());
    curl_->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // hop_done follows redirects instead, so that headers, body and token can be dropped between
    // hops.
    curl_->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_->easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket);
    curl_->easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_->easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::on_close_socket);
    // An open connection can outlive its easy handle in the multi handle's pool, so curl may use
    // this pointer until multi_cleanup. The transfer owns the multi handle and therefore outlives
    // it.
    curl_->easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
    curl_->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_->easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_->easy_setopt(e, CURLOPT_WRITEDATA, this);
    // A body streamed to a sink is read in large pieces: fewer reads, callbacks and writes.
    if (request_.body_sink) curl_->easy_setopt(e, CURLOPT_BUFFERSIZE, kSinkBufferBytes);

    bool has_content_type = false;
    bool has_expect = false;
    curl_slist* list = nullptr;
    for (const Header* header : hop_headers()) {
      has_content_type = has_content_type || equals_ignore_case(header->name, "content-type");
      has_expect = has_expect || equals_ignore_case(header->name, "expect");
      // curl drops a header written "Name:"; "Name;" sends it with an empty value.
      const std::string line =
          header->value.empty() ? header->name + ";" : header->name + ": " + header->value;
      list = curl_->slist_append(list, line.c_str());
    }

    const std::string& method = request_.method;
    if (method == "HEAD") {
      curl_->easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request_.body) {
      curl_->easy_setopt(e, CURLOPT_POST, 1L);
      curl_->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request_.body->size()));
      // curl keeps this pointer and does not copy the bytes, so the body must stay unchanged until
      // detach_easy. The size is given apart because a body may contain zero bytes.
      curl_->easy_setopt(e, CURLOPT_POSTFIELDS, request_.body->data());
      if (method != "POST") curl_->easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
      // No form type and no 100-continue round trip of curl's own.
      if (!has_content_type) list = curl_->slist_append(list, "Content-Type:");
      if (!has_expect) list = curl_->slist_append(list, "Expect:");
    } else {
      curl_->easy_setopt(e, CURLOPT_HTTPGET, 1L);
      if (method != "GET") curl_->easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    header_list_ = std::unique_ptr<curl_slist, ListDeleter>(list, ListDeleter{curl_});
    // curl does not copy the list either; header_list_ owns it for as long as the easy handle
    // points to it.
    curl_->easy_setopt(e, CURLOPT_HTTPHEADER, header_list_.get());

    if (deadline_) {
      // Rounded up: the time-out never ends the transfer before its deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline_ - std::chrono::steady_clock::now());
      // Zero must not reach curl, which reads it as no time-out. With 0.3 ms left the value is 1;
      // a deadline already reached ends the chain here.
      if (left.count() <= 0) return finish(send_error());
      curl_->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }

    if (curl_->multi_add_handle(multi_.get(), e) != CURLM_OK) return finish(send_error());
    attached_ = true;
  }

  void hop_done(CURLcode code) {
    CURL* e = easy_.get();
    long status = 0;
    curl_->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    const char* redirect = nullptr;
    curl_->easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect);
    const std::string redirect_url = redirect != nullptr ? redirect : "";
    // This frees the string behind redirect, which is why it was copied above. It must also come
    // before follow, which may free the body that the easy handle points to.
    detach_easy();

    if (code != CURLE_OK) {
      // The callbacks' own reasons come first, since curl reports a refused piece just as a write
      // error. After them, head_complete_ separates a broken body from a request that got no
      // complete response head.
      if (sink_error_) return finish(fail(std::move(*sink_error_)));
      if (too_large_) {
        return body_failed(body_too_large_text(request_.max_body_bytes));
      }
      if (head_complete_) return body_failed("error decoding response body");
      return finish(send_error());
    }

    if (is_redirect_status(status) && !redirect_url.empty()) {
      // A redirect target that does not parse is no failure: the redirect response itself goes to
      // the caller.
      Result<Url> next = parse_url(redirect_url);
      if (next) {
        // With a limit of 2, two redirects are followed and the third fails.
        if (++redirects_ > kMaxRedirects) {
          return finish(fail("error following redirect for url (" + request_.url.text + ")"));
        }
        if (!next->is_http()) return finish(fail("builder error for url (" + next->text + ")"));
        follow(status, std::move(next).value());
        return;
      }
    }

    HttpResponse response;
    response.status = static_cast<std::uint16_t>(status);
    response.url = request_.url.text;
    response.headers = std::move(response_headers_);
    response.body = std::move(body_);
    finish(std::move(response));
  }

  void follow(long status, Url next) {
    // Compared before request_.url changes. A move from http to https on the same host also counts
    // as another origin. The erased headers are gone for the rest of the chain, even if it returns
    // to the first origin.
    if (next.origin() != request_.url.origin()) {
      std::erase_if(request_.headers, [](const Header& h) { return is_credential_header(h.name); });
      if (request_.token_origin && next.origin() != *request_.token_origin) token_dropped_ = true;
    }
    // These statuses continue without a body and, unless the method is HEAD, as GET: a PUT
    // answered with 303 becomes a GET. After 307 or 308 it is sent again as PUT with the same
    // body.
    if (status == 301 || status == 302 || status == 303) {
      request_.body.reset();
      std::erase_if(request_.headers, [](const Header& h) { return is_content_header(h.name); });
      if (request_.method != "GET" && request_.method != "HEAD") request_.method = "GET";
    }
    request_.url = std::move(next);
    begin_hop();
  }

  // The order matters: the handle leaves the multi handle before its own cleanup, and the header
  // list is freed after the handle that points to it.
  void detach_easy() {
    if (attached_) {
      curl_->multi_remove_handle(multi_.get(), easy_.get());
      attached_ = false;
    }
    easy_.reset();
    header_list_.reset();
  }

  // The first call wins; later ones return at once. Teardown comes before the post, so curl's
  // handles are released before the caller hears the result. The posted function owns both handler
  // and result and does not need the transfer.
  void finish(Result<HttpResponse> result) {
    if (finished_) return;
    finished_ = true;
    teardown();
    if (!handler_) return;
    FetchHandler handler = std::move(handler_);
    asio::post(completion_executor_,
               [handler = std::move(handler), result = std::move(result)]() mutable {
                 std::move(handler)(std::move(result));
               });
  }

  // Releases curl's handles (which closes every socket through on_close_socket), the timer and
  // the watched descriptors. Safe to call twice.
  void teardown() {
    // Set first because freeing curl's handles can call on_socket and on_timer again; in the
    // destructor their shared_from_this would throw.
    tearing_down_ = true;
    detach_easy();
    multi_.reset();
    timer_.cancel();
    stall_timer_.cancel();
    for (auto& [fd, socket] : sockets_) {
      if (socket->owned) {
        boost::system::error_code ignored;
        socket->descriptor.close(ignored);
      } else {
        // Released without closing: the number is curl's, and after the cleanup above it may
        // already belong to something else.
        socket->descriptor.release();
      }
    }
    sockets_.clear();
  }

  void drive(curl_socket_t fd, int events) {
    if (finished_ || !multi_) return;
    int running = 0;
    curl_->multi_socket_action(multi_.get(), fd, events, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_->multi_info_read(multi_.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE && easy_ && msg->easy_handle == easy_.get()) {
        // hop_done may destroy the multi handle that owns msg, so the result goes by value and msg
        // is not touched afterwards.
        hop_done(msg->data.result);
        return;  // the next hop, if any, reports through the callbacks
      }
    }
  }

  // An Asio wait fires once, so on_ready calls this again while the socket is registered. The
  // pending flags allow one wait per direction, however often curl repeats its request. The waits
  // capture number and id, not the Socket, which may be gone when they end.
  void arm(curl_socket_t fd, Socket& socket) {
    if (finished_ || tearing_down_) return;
    auto self = shared_from_this();
    const std::uint64_t id = socket.id;
    if ((socket.want & CURL_POLL_IN) != 0 && !socket.read_pending) {
      socket.read_pending = true;
      socket.descriptor.async_wait(
          asio::posix::stream_descriptor::wait_read,
          asio::bind_executor(strand_, [self, fd, id](const boost::system::error_code& ec) {
            self->on_ready(fd, id, CURL_CSELECT_IN, ec);
          }));
    }
    if ((socket.want & CURL_POLL_OUT) != 0 && !socket.write_pending) {
      socket.write_pending = true;
      socket.descriptor.async_wait(
          asio::posix::stream_descriptor::wait_write,
          asio::bind_executor(strand_, [self, fd, id](const boost::system::error_code& ec) {
            self->on_ready(fd, id, CURL_CSELECT_OUT, ec);
          }));
    }
  }

  Socket* find(curl_socket_t fd, std::uint64_t id) {
    const auto it = sockets_.find(fd);
    return it != sockets_.end() && it->second->id == id ? it->second.get() : nullptr;
  }

  void on_ready(curl_socket_t fd, std::uint64_t id, int event,
                const boost::system::error_code& ec) {
    Socket* socket = find(fd, id);
    if (socket == nullptr) return;
    (event == CURL_CSELECT_IN ? socket->read_pending : socket->write_pending) = false;
    if (ec == asio::error::operation_aborted) return;
    // A failed wait is passed on as an error event, which leaves the outcome to curl.
    drive(fd, ec ? CURL_CSELECT_ERR : event);
    // Looked up again because drive may have closed the socket or finished the transfer, and both
    // free the Socket.
    if (Socket* still = find(fd, id)) arm(fd, *still);
  }

  Socket& add_socket(curl_socket_t fd, bool owned) {
    if (const auto it = sockets_.find(fd); it != sockets_.end()) {
      // A stale entry for a number curl has closed and reused.
      if (!it->second->owned) it->second->descriptor.release();
      sockets_.erase(it);
    }
    auto socket = std::make_unique<Socket>(strand_, next_socket_id_++, owned);
    Socket& ref = *socket;
    boost::system::error_code ec;
    ref.descriptor.assign(fd, ec);
    sockets_.emplace(fd, std::move(socket));
    return ref;
  }

  // Whether the body now arriving goes to the caller's sink: a final response's, 200 to 299.
  bool sinks_body() const {
    return request_.body_sink && head_complete_ && status_ >= 200 && status_ <= 299;
  }

  // --- curl's callbacks ---

  static curl_socket_t on_open_socket(void* data, curlsocktype /*purpose*/,
                                      curl_sockaddr* address) {
    auto* self = static_cast<Transfer*>(data);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    // Registered before curl asks to watch it, so on_socket finds an owned entry instead of adding
    // a watched one.
    self->add_socket(fd, /*owned=*/true);
    return fd;
  }

  // An owned socket is closed through its descriptor, which also ends Asio's watch on it before
  // the number can be reused. Other numbers are closed directly.
  static int on_close_socket(void* data, curl_socket_t fd) {
    auto* self = static_cast<Transfer*>(data);
    const auto it = self->sockets_.find(fd);
    if (it != self->sockets_.end() && it->second->owned) {
      boost::system::error_code ignored;
      it->second->descriptor.close(ignored);
      self->sockets_.erase(it);
      return 0;
    }
    return ::close(fd);
  }

  static int on_socket(CURL* /*easy*/, curl_socket_t fd, int what, void* data, void* /*sp*/) {
    auto* self = static_cast<Transfer*>(data);
    auto it = self->sockets_.find(fd);
    // An owned socket stays registered, since curl may keep its connection and watch it again; it
    // leaves through on_close_socket. A watched one is released before the erase because the
    // descriptor's destructor would close it.
    if (what == CURL_POLL_REMOVE) {
      if (it != self->sockets_.end()) {
        it->second->want = 0;
        if (!it->second->owned) {
          it->second->descriptor.release();
          self->sockets_.erase(it);
        }
      }
      return 0;
    }
    Socket& socket = it != self->sockets_.end() ? *it->second : self->add_socket(fd, false);
    socket.want = what;
    self->arm(fd, socket);
    return 0;
  }

  static int on_timer(CURLM* /*multi*/, long timeout_ms, void* data) {
    auto* self = static_cast<Transfer*>(data);
    if (self->tearing_down_) return 0;
    if (timeout_ms < 0) {
      self->timer_.cancel();
      return 0;
    }
    // Setting the expiry cancels the wait before it, so one curl time-out is pending at a time.
    // Zero goes through the timer as well, because curl must not be driven from inside its own
    // callback.
    self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
    // The pending wait keeps the transfer alive, like the socket waits do.
    self->timer_.async_wait(asio::bind_executor(
        self->strand_, [me = self->shared_from_this()](const boost::system::error_code& ec) {
          if (!ec) me->drive(CURL_SOCKET_TIMEOUT, 0);
        }));
    return 0;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->last_data_ = std::chrono::steady_clock::now();
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new response head (after a 100 Continue, or the only one).
      self->response_headers_.clear();
      const std::size_t space = line.find(' ');
      // In "HTTP/1.1 200 OK" the space is at index 8 and atoi reads 200, stopping at the next
      // character that is no digit. Without a space the status is 0.
      self->status_ = space == std::string_view::npos ? 0 : std::atoi(line.data() + space + 1);
    } else if (line == "\r\n" || line == "\n") {
      // An interim head such as 100 also ends with a blank line but does not complete the response
      // head.
      if (self->status_ >= 200) self->head_complete_ = true;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      self->response_headers_.push_back(
          Header{std::string(line.substr(0, colon)), trim(line.substr(colon + 1))});
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->last_data_ = std::chrono::steady_clock::now();
    const std::size_t n = size * count;
    if (self->sinks_body()) {
      Status taken = self->request_.body_sink(std::string_view(data, n));
      if (taken) return n;
      self->sink_error_ = taken.error();
      return 0;  // curl ends the transfer with a write error
    }
    // The limit itself is allowed: with 8 bytes held and a limit of 10, a piece of 2 fits and one
    // of 3 is refused whole. Bytes given to a sink are not counted.
    if (self->body_.size() + n > self->request_.max_body_bytes) {
      self->too_large_ = true;
      return 0;  // curl ends the transfer with a write error
    }
    self->body_.append(data, n);
    return n;
  }

  asio::any_io_executor completion_executor_;  // the caller's: the result is delivered there
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  asio::steady_timer stall_timer_;
  PreparedRequest request_;
  FetchHandler handler_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::chrono::steady_clock::time_point last_data_;  // the last byte of the response

  const CurlLibrary* curl_ = nullptr;  // set once the transfer begins
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  std::unique_ptr<curl_slist, ListDeleter> header_list_;
  bool attached_ = false;
  std::map<curl_socket_t, std::unique_ptr<Socket>> sockets_;
  std::uint64_t next_socket_id_ = 1;

  std::size_t redirects_ = 0;
  bool token_dropped_ = false;
  bool finished_ = false;
  bool tearing_down_ = false;

  int status_ = 0;
  bool head_complete_ = false;
  bool too_large_ = false;
  std::optional<std::string> sink_error_;  // the body sink's failure, which ended the hop
  std::vector<Header> response_headers_;
  std::string body_;
};

}  // namespace

// The local pointer ends with this call; the posted begin, and later the pending waits, keep the
// transfer alive.
void start_transfer(asio::any_io_executor executor, PreparedRequest request, FetchHandler handler) {
  auto transfer =
      std::make_shared<Transfer>(std::move(executor), std::move(request), std::move(handler));
  transfer->start();
}

}  // namespace varnik::net::detail
