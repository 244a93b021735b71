/*
 * Turns the text a page posts into work on the app, and results back into text for the page. A
 * message is parsed and sent on by its kind: an event emit, which gets no answer, or a command,
 * window operation or plugin call, which carries a Reply holding the call's id, page token and
 * page load. Settling that Reply formats the answer and posts it to the main thread for the
 * calling window. Emits, window operations and plugin calls are checked here against the grants of
 * the calling window's label. The other functions fill in the bridge script and write or measure
 * JSON text.
 */
#include "platform/page_bridge.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "log/log.hpp"
#include "platform/config.hpp"
#include "platform/embedded_text.hpp"
#include "platform/page_call_scan.hpp"

namespace varnik::platform {
namespace {

using nlohmann::json;

// These must be spelled exactly as in the embedded script: a mark that is not found there is
// passed over without an error.
constexpr std::string_view kLabelMark = "__VARNIK_LABEL__";
constexpr std::string_view kApiBaseMark = "__VARNIK_API_BASE__";
constexpr std::string_view kGatewayTokenMark = "__VARNIK_GATEWAY_DEFAULT_TOKEN__";
constexpr std::string_view kBridgeKeyMark = "__VARNIK_BRIDGE_KEY__";
constexpr std::string_view kRestoredMark = "__VARNIK_RESTORED__";

// The pointer leads into `object`, so it is good only while that value lives unchanged.
const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Missing and null arguments both become an empty object. Anything else passes as it came, even an
// array or a number, so a receiver that needs an object has to check for one.
json args_member(const json& object) {
  const json* value = member(object, "args");
  if (value == nullptr || value->is_null()) return json::object();
  return *value;
}

// The call a page made: its id and token (answer_item), and the window's page load it came in.
struct PageCall {
  std::int64_t id = 0;
  std::string page;
  std::uint64_t load = 0;
};

// A reply whose answer is delivered to the calling window's page on a later main-loop turn,
// unless that page has been replaced by then.
Reply page_reply(App& app, const std::shared_ptr<Window>& caller, const PageCall& call,
                 std::string drop_text) {
  // Held weakly so that a call still waiting for its answer does not keep the window alive; once
  // the window is gone, lock() gives null and the answer is dropped.
  std::weak_ptr<Window> weak = caller;
  return Reply(
      [&app, weak, call](bool ok, nlohmann::ordered_json value) {
        // The text is built when the reply is settled, so the main-thread job carries only a
        // finished string and no JSON value.
        std::string item = answer_item(call.id, ok, value, call.page);
        app.post_main([weak, load = call.load, item = std::move(item)] {
          const auto window = weak.lock();
          // Ids belong to one page load: a call made in load 1 but answered during load 2 is
          // dropped, because the page now showing did not make it.
          if (window && window->page_load() == load) (void)window->deliver(item);
        });
      },
      std::move(drop_text));
}

// The window operations a page may ask of its own window, by name.
struct WindowOp {
  std::string_view name;
  std::string_view permission_area;  // "window", or "webview" for the developer tools
  // Must settle the reply before returning or move it elsewhere; the caller keeps no other copy to
  // answer with.
  std::function<void(Window&, const json& args, Reply& reply)> run;
  // The grant it needs, when not its own name: holding closes goes with closing.
  std::string_view permission_op = {};
};

void resolve_status(const Status& status, Reply& reply) {
  if (status) {
    reply.resolve(nullptr);
  } else {
    reply.reject(status.error());
  }
}

// The method is a template argument, so the lambda captures nothing, and one template serves each
// operation that takes no arguments and returns a Status.
template <Status (Window::*Op)()>
WindowOp status_op(std::string_view name, std::string_view area = "window") {
  return WindowOp{name, area, [](Window& window, const json&, Reply& reply) {
                    resolve_status((window.*Op)(), reply);
                  }};
}

template <Result<bool> (Window::*Query)() const>
WindowOp query_op(std::string_view name) {
  return WindowOp{name, "window", [](Window& window, const json&, Reply& reply) {
                    const Result<bool> answer = (window.*Query)();
                    if (answer) {
                      reply.resolve(*answer);
                    } else {
                      reply.reject(answer.error());
                    }
                  }};
}

const std::vector<WindowOp>& window_ops() {
  // Built on the first call and only read afterwards. An operation missing from this table is
  // refused by run_window_op, whatever the config grants.
  static const std::vector<WindowOp> ops = {
      status_op<&Window::show>("show"),
      status_op<&Window::hide>("hide"),
      status_op<&Window::close>("close"),
      status_op<&Window::minimize>("minimize"),
      status_op<&Window::maximize>("maximize"),
      status_op<&Window::unmaximize>("unmaximize"),
      status_op<&Window::start_dragging>("start_dragging"),
      status_op<&Window::set_focus>("set_focus"),
      status_op<&Window::unminimize>("unminimize"),
      status_op<&Window::toggle_devtools>("toggle_devtools", "webview"),
      query_op<&Window::is_maximized>("is_maximized"),
      query_op<&Window::is_fullscreen>("is_fullscreen"),
      WindowOp{"set_fullscreen", "window",
               [](Window& window, const json& args, Reply& reply) {
                 // Arguments may be something other than an object, so that is tested before the
                 // member is looked up.
                 const json* value = args.is_object() ? member(args, "fullscreen") : nullptr;
                 // Only a JSON boolean passes; 1 or "true" is rejected, not converted.
                 if (value == nullptr || !value->is_boolean()) {
                   reply.reject("window.set_fullscreen needs a boolean `fullscreen`");
                   return;
                 }
                 resolve_status(window.set_fullscreen(value->get<bool>()), reply);
               }},
      // The page asks to be handed its window's close requests (close_hold.hpp) ...
      WindowOp{"hold_close", "window",
               [](Window& window, const json& args, Reply& reply) {
                 const json* value = args.is_object() ? member(args, "hold") : nullptr;
                 if (value == nullptr || !value->is_boolean()) {
                   reply.reject("window.hold_close needs a boolean `hold`");
                   return;
                 }
                 window.hold_close(value->get<bool>());
                 // hold_close returns nothing that could fail, so the page gets null as soon as
                 // the call is made.
                 reply.resolve(nullptr);
               },
               "close"},
      // ... and lets a close request it was handed go on.
      WindowOp{"finish_close", "window",
               [](Window& window, const json&, Reply& reply) {
                 resolve_status(window.finish_close(), reply);
               },
               "close"},
  };
  return ops;
}

void run_window_op(App& app, const std::shared_ptr<Window>& caller, const std::string& op,
                   const json& args, Reply reply) {
  const std::string& label = caller->label();
  for (const WindowOp& candidate : window_ops()) {
    if (candidate.name != op) continue;
    // The grant is "area:operation": toggle_devtools needs "webview:toggle_devtools", while
    // hold_close and finish_close both need "window:close".
    const std::string permission =
        std::string(candidate.permission_area) + ":" +
        std::string(candidate.permission_op.empty() ? candidate.name : candidate.permission_op);
    if (!is_granted(app.config(), label, permission)) {
      // The text names the operation asked for, not the missing grant: without "window:close",
      // hold_close on main reads "window.hold_close not allowed on window main".
      reply.reject(not_allowed_text(candidate.permission_area, op, label));
      return;
    }
    candidate.run(*caller, args, reply);
    return;
  }
  // An unknown operation gets the same wording as one that is not granted.
  reply.reject(not_allowed_text("window", op, label));
}

void run_plugin_op(App& app, const std::shared_ptr<Window>& caller, const std::string& name,
                   const std::string& op, const json& args, Reply reply) {
  const std::string& label = caller->label();
  // Checked before the plugin is looked up, so a window without the grant gets the same refusal
  // whether or not the plugin exists.
  if (!is_granted(app.config(), label, name + ":" + op)) {
    reply.reject(not_allowed_text(name, op, label));
    return;
  }
  Plugin* plugin = app.plugin(name);
  if (plugin == nullptr) {
    reply.reject("plugin " + name + " not found");
    return;
  }
  plugin->call(app, op, args, label, std::move(reply));
}

// The answer to a call whose message could not be read.
constexpr std::string_view kUnreadableText = "invalid page message";

// The call an unreadable message came from, when its id can be found: a member of the object
// the message is, or, for a text that is no JSON, what a scan of its top level finds.
std::optional<PageCall> unreadable_call(const json& message, std::string_view text,
                                        std::uint64_t page_load) {
  // A discarded value means the text was not JSON, so the id can only come from scanning the raw
  // text. Otherwise the message parsed but had no usable kind, and its id is read as an ordinary
  // member.
  if (message.is_discarded()) {
    std::optional<ScannedCall> scanned = scan_page_call(text);
    if (!scanned) return std::nullopt;
    return PageCall{scanned->id, std::move(scanned->page), page_load};
  }
  const json* id_value = message.is_object() ? member(message, "id") : nullptr;
  if (id_value == nullptr || !id_value->is_number_integer()) return std::nullopt;
  return PageCall{id_value->get<std::int64_t>(), string_member(message, "page").value_or(""),
                  page_load};
}

// Nothing here is answered: a message without an event name ends silently, and a refused one is
// only logged. A missing payload is sent as null.
void run_emit(App& app, const Window& caller, const json& message) {
  const std::optional<std::string> event = string_member(message, "event");
  if (!event) return;
  const json* payload_ptr = member(message, "payload");
  const json payload = payload_ptr == nullptr ? json(nullptr) : *payload_ptr;
  const json* target = member(message, "target");
  // A null target counts as no target and goes to all windows under "event:emit". A target of any
  // other type than string is dropped, not widened to all windows; a string needs "event:emit_to".
  if (target != nullptr && !target->is_null()) {
    if (!target->is_string()) return;
    if (!is_granted(app.config(), caller.label(), "event:emit_to")) {
      log::error(log::kShell, "页面事件被拒绝", {{"window", caller.label()}, {"event", *event}});
      return;
    }
    (void)app.emit_to(target->get<std::string>(), *event, payload);
    return;
  }
  if (!is_granted(app.config(), caller.label(), "event:emit")) {
    log::error(log::kShell, "页面事件被拒绝", {{"window", caller.label()}, {"event", *event}});
    return;
  }
  (void)app.emit_all(*event, payload);
}

}  // namespace

// Compact output with non-ASCII characters left as they are. The replace handler turns invalid
// UTF-8 into the replacement character; the library's default would throw.
std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The length of a well-formed UTF-8 sequence starting at `at`, 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  // `at` must be inside the text, since the lead byte is read before any length check.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // The range allowed for the second byte, narrowed below for four leads: E0 and F0 raise the
  // floor to shut out overlong forms, ED lowers the ceiling to shut out surrogates, and F4 lowers
  // it to stop at U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before the following bytes are read, so a sequence cut off by the end of the text
  // counts as malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// Measures a string as json_text would write it, without building it. For valid UTF-8 the size is
// exact: a letter, a quote and a newline give 2 + 1 + 2 + 2 = 7. Malformed input may be counted
// too high, since each bad byte adds three.
std::size_t json_string_size(std::string_view text) {
  std::size_t size = 2;  // the quotes
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
        size += 2;
      } else if (c < 0x20) {
        size += 6;  // \u00XX
      } else {
        size += 1;
      }
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      size += 3;  // at most one replacement character per bad byte
      // Moves on by one byte only, so that a valid character right after the bad byte is still
      // recognised.
      ++at;
    } else {
      size += length;
      at += length;
    }
  }
  return size;
}

}  // namespace

// Adds up sizes recursively, so that large strings and nested values need not be written out just
// to be measured. It has to follow the compact format of json_text: added spaces or other escapes
// there would make the counts wrong.
std::size_t json_text_size(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return json_string_size(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::array: {
      // For [1,2,3] this is 2 + 2, and the three items bring it to 7.
      std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);  // brackets and commas
      for (const auto& item : value) size += json_text_size(item);
      return size;
    }
    case nlohmann::ordered_json::value_t::object: {
      std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);
      for (const auto& [key, item] : value.items()) {
        // For {"a":1} the braces give 2, the key 3, the colon 1 and the value 1, so 7 in all.
        size += json_string_size(key) + 1 + json_text_size(item);  // key, colon, value
      }
      return size;
    }
    default:
      return json_text(value).size();  // a number, a boolean or null: a few bytes
  }
}

// Joined with a dot, as in "window.close not allowed on window main", while the grant itself is
// written with a colon.
std::string not_allowed_text(std::string_view area, std::string_view op, std::string_view label) {
  return std::string(area) + "." + std::string(op) + " not allowed on window " + std::string(label);
}

namespace {

// Replaces every `mark` in `script` by `value` written as a JSON string.
void replace_mark(std::string& script, std::string_view mark, std::string_view value) {
  // The value brings its own quotes and escapes, so a mark has to stand unquoted in the script.
  const std::string text = json_text(std::string(value));
  // The search goes on after the inserted text, so a value that contains its own mark is not
  // replaced again and the loop ends.
  for (std::size_t at = script.find(mark); at != std::string::npos;
       at = script.find(mark, at + text.size())) {
    script.replace(at, mark.size(), text);
  }
}

}  // namespace

std::string page_bridge_script(std::string_view label, const Config& config,
                               std::string_view bridge_key, bool restored) {
  std::string script(embedded::page_bridge_js());
  // Written as a bare true or false, not as a JSON string, which is why replace_mark is not used;
  // only the first occurrence is filled in.
  if (const std::size_t at = script.find(kRestoredMark); at != std::string::npos) {
    script.replace(at, kRestoredMark.size(), restored ? "true" : "false");
  }
  replace_mark(script, kLabelMark, label);
  replace_mark(script, kApiBaseMark, config.api_base);
  replace_mark(script, kGatewayTokenMark, config.gateway_default_token);
  replace_mark(script, kBridgeKeyMark, bridge_key);
  return script;
}

std::optional<std::string_view> keyed_message(std::string_view text,
                                              std::string_view bridge_key) noexcept {
  // Any text starts with an empty string, so without the first test an empty key would accept
  // every message.
  if (bridge_key.empty() || !text.starts_with(bridge_key)) return std::nullopt;
  // A view into `text`, valid no longer than the text itself.
  return text.substr(bridge_key.size());
}

// Gives, for example, [7,true,null,"p"] for id 7 and token "p". The first element is a number here
// and a string in event_item, which tells the two kinds of delivery apart.
std::string answer_item(std::int64_t id, bool ok, const nlohmann::ordered_json& value,
                        std::string_view page) {
  return "[" + std::to_string(id) + (ok ? ",true," : ",false,") + json_text(value) + "," +
         json_text(std::string(page)) + "]";
}

std::string event_item(std::string_view event, const nlohmann::ordered_json& payload) {
  return "[" + json_text(std::string(event)) + "," + json_text(payload) + "]";
}

void handle_page_message(App& app, const std::shared_ptr<Window>& caller, std::string_view text,
                         std::uint64_t page_load) {
  if (!caller) return;
  // With exceptions off, bad text gives a discarded value. That is not an object, so it falls into
  // the missing-kind branch below.
  json message = json::parse(text, nullptr, false);
  const std::optional<std::string> kind =
      message.is_object() ? string_member(message, "kind") : std::nullopt;
  if (!kind) {
    log::error(log::kShell, "页面消息无法识别", {{"window", caller->label()}});
    // The page still waits for the call's answer: it is refused rather than left unsettled.
    if (const std::optional<PageCall> call = unreadable_call(message, text, page_load)) {
      page_reply(app, caller, *call, std::string(kUnreadableText))
          .reject(std::string(kUnreadableText));
    }
    return;
  }
  // Handled before the id is read, because an emit has no answer and so needs no id.
  if (*kind == "emit") {
    run_emit(app, *caller, message);
    return;
  }

  const json* id_value = member(message, "id");
  // Without an integer id there is no call to address an answer to, so the message is only logged.
  if (id_value == nullptr || !id_value->is_number_integer()) {
    log::error(log::kShell, "页面消息无法识别", {{"window", caller->label()}});
    return;
  }
  // A page names its token; a message without one is answered with the empty token, which no
  // page of the bridge script has.
  const PageCall call{id_value->get<std::int64_t>(), string_member(message, "page").value_or(""),
                      page_load};

  if (*kind == "invoke") {
    const std::optional<std::string> command = string_member(message, "cmd");
    if (!command) {
      page_reply(app, caller, call, "invalid invoke message").reject("invalid invoke message");
      return;
    }
    Reply reply = page_reply(app, caller, call, unknown_command_text(*command));
    app.dispatch(Invocation{*command, args_member(message), caller->label(), std::move(reply)});
    return;
  }
  if (*kind == "window") {
    const std::optional<std::string> op = string_member(message, "op");
    // Made before `op` is tested, so that a message without one is still answered through the same
    // reply; the plugin branch does likewise.
    Reply reply = page_reply(app, caller, call, "window operation dropped");
    if (!op) {
      reply.reject("invalid window message");
      return;
    }
    run_window_op(app, caller, *op, args_member(message), std::move(reply));
    return;
  }
  if (*kind == "plugin") {
    const std::optional<std::string> name = string_member(message, "plugin");
    const std::optional<std::string> op = string_member(message, "op");
    Reply reply = page_reply(app, caller, call, "plugin call dropped");
    if (!name || !op) {
      reply.reject("invalid plugin message");
      return;
    }
    run_plugin_op(app, caller, *name, *op, args_member(message), std::move(reply));
    return;
  }
  // The id is known to be good by now, so even an unknown kind is rejected to the page that sent
  // it.
  page_reply(app, caller, call, "unknown message kind").reject("unknown message kind " + *kind);
}

}  // namespace varnik::platform
