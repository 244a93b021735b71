#pragma once

// A memory-backend application with the window commands, for tests that call them as a page
// would and read back the operations, events and diagnostic lines.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "main/command_list.hpp"
#include "main/window/delayed_login_destroy.hpp"
#include "platform/command_table.hpp"
#include "platform/memory/memory_app.hpp"

namespace varnik::testing_support {

// A door that a waiting thread passes once the test opens it.
class Gate {
 public:
  // False when `stop` came first.
  bool wait(const std::stop_token& stop = {}) {
    std::unique_lock lock(mutex_);
    return opened_.wait(lock, stop, [&] { return open_; });
  }
  void open() {
    {
      const std::scoped_lock lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any opened_;
  bool open_ = false;
};

// The lines of `output` that begin with `tag`, without the tag.
inline std::vector<std::string> tagged_lines(const std::string& output, std::string_view tag) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string_view line(output.data() + start, end - start);
    if (line.substr(0, tag.size()) == tag) lines.emplace_back(line.substr(tag.size()));
    start = end + 1;
  }
  return lines;
}

// Polls `done` until it holds or five seconds pass.
template <class Fn>
bool eventually(Fn done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class WindowAppTest : public ::testing::Test {
 protected:
  explicit WindowAppTest(platform::Config config = platform::builtin_config())
      : app_(std::move(config), runtime_, "/nonexistent/varnik-test") {}

  void SetUp() override {
    // The login window's delayed destruction waits for the test instead of 500 ms.
    app_.states().manage(shell::kLoginDestroyKey, std::make_shared<shell::LoginDestroyDelay>(
                                                      [gate = gate_](const std::stop_token& stop) {
                                                        return gate->wait(stop);
                                                      }));
    auto table = std::make_shared<platform::CommandTable>();
    commands::add_window_commands(*table);
    platform::AppParts parts;
    parts.invoke_handler = [table](platform::App& app, platform::Invocation invocation) {
      return table->dispatch(app, std::move(invocation));
    };
    ASSERT_TRUE(app_.start(std::move(parts)));
    app_.clear_operations();
  }

  void TearDown() override {
    gate_->open();
    EXPECT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  }

  std::shared_ptr<shell::LoginDestroyDelay> destroy_delay() {
    return app_.states().get<shell::LoginDestroyDelay>(shell::kLoginDestroyKey);
  }

  // Calls a command from the `main` window's page and returns its answer.
  platform::memory::PageAnswer call(const std::string& command,
                                    nlohmann::json args = nlohmann::json::object()) {
    auto answer = app_.page_invoke_wait("main", command, std::move(args));
    EXPECT_TRUE(answer.has_value()) << command << " did not answer";
    return answer.value_or(platform::memory::PageAnswer{false, "no answer"});
  }

  // Removes a window without a trace in the operation log.
  void remove_window(const std::string& label) {
    app_.run_on_main([&] {
      if (auto window = app_.memory_window(label)) (void)window->destroy();
    });
    app_.clear_operations();
  }

  std::shared_ptr<platform::memory::MemoryWindow> window(std::string_view label) {
    return app_.memory_window(label);
  }

  runtime::Runtime runtime_{2, 1};
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  platform::memory::MemoryApp app_;
};

}  // namespace varnik::testing_support
