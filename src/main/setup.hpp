#pragma once

// The program's own start-up logic: the set-up step, the second-launch hand-over and the
// close rules of the login and main windows.

#include <memory>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "runtime/result.hpp"

namespace varnik::shell {

// Fatal texts of the set-up step.
inline constexpr const char* kNoAppDataDir = "failed to resolve app data dir";
inline constexpr const char* kNoChatBaseDir = "failed to create chat base dir";

// Runs once on the main thread after the configured windows exist: creates the `chat` folder,
// registers `state` and `gateway`, builds the tray, routes the login window and attaches the
// close rules. Fails only with the two fatal texts above.
Status setup_app(platform::App& app);

// A later launch of the program handed over to this one.
void on_second_instance(platform::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// Close rules: closing a login window exits with 0; closing the main window hides it.
void attach_login_close_rule(platform::App& app, platform::Window& login);
void attach_main_close_rule(const std::shared_ptr<platform::Window>& main);

// `path` as a quoted string with each backslash doubled, the way start-up lines show paths.
std::string quoted_path(const std::string& path);

}  // namespace varnik::shell
