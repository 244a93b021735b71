#pragma once

// Moving the user between the login, main and live-stream windows. Every function runs on the
// main thread (the task commands hop there first). A failed window operation is not reported
// and does not stop the next one; only building a window reports its failure.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/app.hpp"
#include "runtime/result.hpp"

namespace varnik::shell {

// "创建直播窗口失败: " and the build error.
inline constexpr const char* kLiveWindowFailed = "创建直播窗口失败: ";

Result<nlohmann::json> switch_to_login_window(platform::App& app);
Result<nlohmann::json> switch_to_main_window(platform::App& app);
Result<nlohmann::json> show_window(platform::App& app);
Result<nlohmann::json> main_window_is_foreground(platform::App& app);
Result<nlohmann::json> open_live_window(platform::App& app, const std::string& query,
                                        const std::string& title);

}  // namespace varnik::shell
