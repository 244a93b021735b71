#pragma once

// The page bridge, backend-neutral: the script every page gets as `window.__VARNIK__`, the
// reading of the messages pages post, and the deliveries that carry answers and events back.
// The wire format is described in page_bridge.md.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app.hpp"
#include "platform/config.hpp"
#include "platform/window.hpp"

namespace varnik::platform {

// The init script for a window with this label (injected before the page's scripts, in the
// top frame only). The page reads the chat service's base URL from it (read-only), so that the
// page and the native HTTP rules agree on one address, and the gateway's default token, so
// that the settings screen and the gateway agree on one default. The script starts every
// message with `bridge_key`, the window's secret (see `keyed_message`). `restored` tells the
// page that it is loaded again in a window that has been on screen, after the web process of the
// page before it ended: the window keeps the visibility it has.
std::string page_bridge_script(std::string_view label, const Config& config,
                               std::string_view bridge_key, bool restored = false);

// The message in a text the page posted, when the text starts with the window's bridge key;
// none otherwise (a frame inside the page, which has no key, or an empty key).
std::optional<std::string_view> keyed_message(std::string_view text,
                                              std::string_view bridge_key) noexcept;

// Handles one message posted by the page of `caller` during its page load `page_load`
// (Window::page_load when the message arrived): invokes go to App::dispatch, window operations
// run on `caller`, plug-in calls go to the plug-in, emits to their targets. Every call is
// checked against the caller's capability. Main thread; answers arrive later through
// `caller`'s deliver (from a later main-loop turn, never inside this call), and only while
// that page load is the window's page: the answer of a page that has gone is dropped.
void handle_page_message(App& app, const std::shared_ptr<Window>& caller, std::string_view text,
                         std::uint64_t page_load);

// The delivery that settles call `id` of the page whose token is `page` (the token the call
// came with: every page load of the bridge script makes its own), with the JSON result or with
// the error text: the JSON text `[id, ok, value, page]`. A page takes only the answers that
// name its own token.
std::string answer_item(std::int64_t id, bool ok, const nlohmann::ordered_json& value,
                        std::string_view page = {});
// The delivery of an event to the page's listeners: the JSON text `[event, payload]`.
std::string event_item(std::string_view event, const nlohmann::ordered_json& payload);

// JSON text for the page; invalid UTF-8 is replaced, never thrown on.
std::string json_text(const nlohmann::ordered_json& value);

// The length of json_text(value), counted without writing it: a text's control characters
// count as their escapes (six bytes for most). Where a text is not valid UTF-8 the count is an
// upper bound (each bad byte counted as the three bytes of a replacement character).
std::size_t json_text_size(const nlohmann::ordered_json& value);

// The refusal of a call the capability does not grant: "<area>.<op> not allowed on window
// <label>".
std::string not_allowed_text(std::string_view area, std::string_view op, std::string_view label);

}  // namespace varnik::platform
