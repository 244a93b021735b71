#pragma once

// The page's HTTP client plug-in ("http", operation "fetch"): any http or https URL that the
// calling window's capability scope allows, through the program's own HTTP client. The login
// `token` header only goes to the chat service's origin (the configured API base).
//
//   args:   {url, method, headers: [[name, value], ...], body: base64 or null, timeoutMs?}
//   answer: {status, statusText, url, headers: [[name, value], ...], body: base64}

#include "platform/config.hpp"
#include "platform/plugin.hpp"

namespace varnik::platform {

class HttpPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "http"; }
  void call(App& app, std::string_view operation, const nlohmann::json& args,
            std::string_view window_label, Reply reply) override;
};

// True when a capability of `window_label` lists a scope pattern ('*' matches any run of
// characters) that `url` matches.
bool http_scope_allows(const Config& config, std::string_view window_label, std::string_view url);

}  // namespace varnik::platform
