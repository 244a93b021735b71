// The HTTP client's cases: the cost of one call, and many calls waiting at once.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cases.hpp"
#include "net/http_client.hpp"
#include "tools.hpp"

namespace varnik::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr int kWarmUpCalls = 50;
constexpr int kOurCalls = 1000;
constexpr int kCurlProcesses = 100;
constexpr int kCurlUrlsInOneProcess = 1000;
constexpr int kDownloads = 100;
// Must not exceed the body size main() gives the server, which is also 1 MiB; raise both together.
constexpr std::size_t kDownloadBytes = std::size_t{1} << 20;

// Blocks the calling thread until the task has finished, so it is for threads outside the runtime:
// called on a worker it would hold that worker for the whole wait. The promise lives on this
// frame, which future.get() keeps in place until a value is set.
template <class T>
T run_sync(runtime::Runtime& runtime, asio::awaitable<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  asio::co_spawn(
      runtime.executor(),
      [&promise, task = std::move(task)]() mutable -> asio::awaitable<void> {
        promise.set_value(co_await std::move(task));
      },
      asio::detached);
  return future.get();
}

net::HttpRequest get(std::string url) {
  net::HttpRequest request;
  request.url = std::move(url);
  return request;
}

struct CallTimes {
  std::vector<nanoseconds> times;
  int failures = 0;
  std::string first_error;
};

// The URL is taken by value because the coroutine outlives the expression that made it; a
// reference to a temporary could dangle by the time the body runs. Each call is awaited before the
// next starts, so at most one request is in flight.
asio::awaitable<CallTimes> sequential_calls(std::string url, int calls) {
  CallTimes out;
  out.times.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    Result<net::HttpResponse> response = co_await net::fetch(get(url));
    // The clock stops before the answer is checked, and failed calls leave a time too, so the list
    // has one entry per call.
    out.times.push_back(Clock::now() - start);
    if (!response || response->status != 200 || response->body != "ok") {
      if (out.failures++ == 0) {
        out.first_error =
            response ? "status " + std::to_string(response->status) : response.error();
      }
    }
  }
  co_return out;
}

// Sorts its own copy, so the caller's list keeps the order of the calls. It takes the rank below
// without interpolating: for 1000 times, p = 0.5 gives index 499 (from 499.5) and p = 0.99 gives
// 989 (from 989.01). p must lie between 0 and 1, or the index runs off the list.
nanoseconds percentile(std::vector<nanoseconds> times, double p) {
  // Without this, size() - 1 would wrap around on an empty list.
  if (times.empty()) return nanoseconds{0};
  std::sort(times.begin(), times.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(times.size() - 1));
  return times[index];
}

nanoseconds mean(const std::vector<nanoseconds>& times) {
  if (times.empty()) return nanoseconds{0};
  nanoseconds total{0};
  for (const nanoseconds t : times) total += t;
  return total / static_cast<long>(times.size());
}

// The "Threads:" line of /proc/self/status.
int process_threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// CPU time and runs on a CPU of every thread of the process but the calling one, from each
// thread's schedstat: the runtime's workers, the blocking pool and the server.
struct ThreadActivity {
  nanoseconds cpu{0};
  long long runs = 0;
};
// The counters run from each thread's start, so the difference between two calls is what tells
// something. A thread that ends while the list is being read gives no figures and is left out.
ThreadActivity other_threads_activity() {
  const std::string self = std::to_string(gettid());
  ThreadActivity total;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (task.path().filename() == self) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    long long on_cpu = 0;
    long long waiting = 0;
    long long runs = 0;
    if (schedstat >> on_cpu >> waiting >> runs) {
      total.cpu += nanoseconds{on_cpu};
      total.runs += runs;
    }
  }
  return total;
}

// How many of the runtime's `workers` threads are free right now: one probe per worker is
// posted, and each waits (up to a bound) until all of them run at the same time. A worker held
// by a waiting download could not take its probe.
int free_workers(runtime::Runtime& runtime, int workers) {
  struct Probe {
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<int> done{0};
  };
  // Each posted probe shares ownership, so one that starts after this function has reached its
  // deadline still finds its counters alive.
  auto probe = std::make_shared<Probe>();
  for (int i = 0; i < workers; ++i) {
    asio::post(runtime.io(), [probe, workers] {
      ++probe->running;
      const auto deadline = Clock::now() + std::chrono::seconds(1);
      while (probe->running.load() < workers && Clock::now() < deadline) std::this_thread::yield();
      const int seen = probe->running.load();
      int peak = probe->peak.load();
      // Raises peak to seen if it is lower. A failed exchange reloads peak, so the loop ends
      // either with seen stored or with an equal or higher value from another probe.
      while (seen > peak && !probe->peak.compare_exchange_weak(peak, seen)) {
      }
      ++probe->done;
    });
  }
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (probe->done.load() < workers && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return probe->peak.load();
}

// Shared by the coroutines of one batch, which may run on different workers: the counters are
// atomic and error_mutex guards first_error. Each batch needs a fresh object, since finished
// starts at zero and a promise can be fulfilled just once.
struct Downloads {
  std::atomic<int> finished{0};
  std::atomic<int> failures{0};
  std::atomic<std::size_t> bytes{0};
  std::promise<void> all_done;
  std::mutex error_mutex;
  std::string first_error;
};

void start_downloads(runtime::Runtime& runtime, const std::string& url,
                     const std::shared_ptr<Downloads>& state) {
  for (int i = 0; i < kDownloads; ++i) {
    // The lambda is handed over uncalled so that co_spawn() keeps it, and with it url and state,
    // for as long as the coroutine runs. This function does not wait for the downloads; the caller
    // waits on all_done.
    asio::co_spawn(
        runtime.executor(),
        [url, state]() -> asio::awaitable<void> {
          Result<net::HttpResponse> response = co_await net::fetch(get(url));
          if (response && response->status == 200 && response->body.size() == kDownloadBytes) {
            state->bytes += response->body.size();
          } else {
            std::lock_guard lock(state->error_mutex);
            if (state->failures++ == 0) {
              state->first_error =
                  response ? "status " + std::to_string(response->status) : response.error();
            }
          }
          // Failed downloads count as well, or the waiting thread would not wake. The increment is
          // atomic, so just one coroutine sees 100 and sets the promise; a second set would throw.
          if (++state->finished == kDownloads) state->all_done.set_value();
        },
        asio::detached);
  }
}

// Call it after all_done is set: first_error is read without the lock, which is right only once no
// coroutine can still write to it.
void check_downloads(Report& report, Downloads& state, const char* what) {
  if (state.failures > 0) {
    report.fail(std::string(what) + ": " + std::to_string(state.failures.load()) + " of " +
                std::to_string(kDownloads) + " downloads failed (" + state.first_error + ")");
  }
}

}  // namespace

void bench_call_overhead(Report& report, BenchServer& server, runtime::Runtime& runtime) {
  const std::string url = server.url("/small");
  (void)run_sync(runtime, sequential_calls(url, kWarmUpCalls));
  CallTimes ours = run_sync(runtime, sequential_calls(url, kOurCalls));
  if (ours.failures > 0) {
    report.fail("per-call GET: " + std::to_string(ours.failures) + " calls failed (" +
                ours.first_error + ")");
  }
  const nanoseconds our_mean = mean(ours.times);
  report.rows.push_back({"GET 2 B on loopback, mean of " + std::to_string(kOurCalls),
                         format_duration(our_mean), "", ""});
  report.rows.push_back({"  p50 / p99",
                         format_duration(percentile(ours.times, 0.5)) + " / " +
                             format_duration(percentile(ours.times, 0.99)),
                         "", ""});

  if (!have_tool("curl")) {
    report.notes.push_back("curl not found: no reference for the per-call cost");
    return;
  }
  int curl_failures = 0;
  nanoseconds curl_total{0};
  for (int i = 0; i < kCurlProcesses; ++i) {
    // --noproxy with * makes curl ignore a proxy set in the environment and connect straight to
    // the server. No shell is involved, so the * reaches curl as it is.
    const ToolRun run = run_tool({"curl", "-s", "--noproxy", "*", url});
    if (run.exit_code != 0) ++curl_failures;
    curl_total += run.elapsed;
  }
  const nanoseconds curl_per_process = curl_total / kCurlProcesses;
  report.rows.push_back({"  beside one curl process per call", "",
                         "curl -s: " + format_duration(curl_per_process),
                         format_ratio(our_mean, curl_per_process)});

  std::vector<std::string> argv{"curl", "-s", "--noproxy", "*"};
  for (int i = 0; i < kCurlUrlsInOneProcess; ++i) argv.push_back(url);
  const ToolRun batch = run_tool(argv);
  if (batch.exit_code != 0) ++curl_failures;
  const nanoseconds curl_per_url = batch.elapsed / kCurlUrlsInOneProcess;
  report.rows.push_back(
      {"  beside one curl given " + std::to_string(kCurlUrlsInOneProcess) + " URLs", "",
       "curl -s: " + format_duration(curl_per_url), format_ratio(our_mean, curl_per_url)});
  if (curl_failures > 0) report.fail("curl failed " + std::to_string(curl_failures) + " times");
}

void bench_concurrent_downloads(Report& report, BenchServer& server, runtime::Runtime& runtime) {
  const std::string count = std::to_string(kDownloads);
  const std::string size = std::to_string(kDownloadBytes);

  // Every download waits for its response head at once: what holds the workers meanwhile?
  {
    const int threads_before = process_threads();
    auto state = std::make_shared<Downloads>();
    auto done = state->all_done.get_future();
    start_downloads(runtime, server.url("/gated?size=" + size), state);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // If not all requests arrive within 20 seconds, the measurement goes on with those that did
    // and the shortfall is reported further down.
    while (server.gated_waiting() < static_cast<std::size_t>(kDownloads) &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::size_t waiting = server.gated_waiting();
    const int threads_during = process_threads();
    // Both activity readings are taken before free_workers() is called, because its probes spin
    // and would add their own CPU time and runs to the window.
    const ThreadActivity activity_start = other_threads_activity();
    const auto wall_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ThreadActivity activity_end = other_threads_activity();
    const nanoseconds wall = Clock::now() - wall_start;
    const int free = free_workers(runtime, 2);
    // Needed even when too few requests arrived: done.wait() has no time limit, and held downloads
    // end only after the gate opens. The gate then stays open, so this part can hold requests back
    // just once per server.
    server.release_gate();
    done.wait();
    check_downloads(report, *state, "gated downloads");
    if (waiting != static_cast<std::size_t>(kDownloads)) {
      report.fail("only " + std::to_string(waiting) + " of " + count +
                  " downloads reached the server at once");
    }
    report.rows.push_back(
        {count + " downloads waiting at once, 2 workers",
         "threads held: " + std::to_string(2 - free) + " (free " + std::to_string(free) + " of 2)",
         "", ""});
    report.rows.push_back({"  process threads before / while waiting",
                           std::to_string(threads_before) + " / " + std::to_string(threads_during),
                           "", ""});
    report.rows.push_back(
        {"  CPU of the other threads while waiting",
         format_duration(activity_end.cpu - activity_start.cpu) + " in " + format_duration(wall) +
             ", " + std::to_string(activity_end.runs - activity_start.runs) + " wake-ups",
         "", ""});
    if (free != 2) report.fail("a waiting download held a worker thread");
  }

  // All 100 at once, start to finish; the best of two rounds (the first one pays for fresh
  // memory for the bodies).
  {
    nanoseconds ours{0};
    std::size_t bytes = 0;
    for (int round = 0; round < 2; ++round) {
      auto state = std::make_shared<Downloads>();
      auto done = state->all_done.get_future();
      const auto start = Clock::now();
      start_downloads(runtime, server.url("/body?size=" + size), state);
      done.wait();
      const nanoseconds took = Clock::now() - start;
      check_downloads(report, *state, "downloads");
      // The round test lets the first time in; against the starting value of zero no round would
      // count as faster.
      if (round == 0 || took < ours) ours = took;
      bytes = state->bytes.load();
    }
    std::string reference;
    std::string ratio;
    // No note is added when curl is missing, as bench_call_overhead() already leaves one.
    if (have_tool("curl")) {
      // curl runs 50 transfers at a time by default, so the limit is raised to match our 100.
      std::vector<std::string> argv{"curl",           "-s", "--noproxy", "*", "--parallel",
                                    "--parallel-max", count};
      for (int i = 0; i < kDownloads; ++i) argv.push_back(server.url("/body?size=" + size));
      const ToolRun run = run_tool(argv);
      if (run.exit_code != 0)
        report.fail("curl --parallel exited with " + std::to_string(run.exit_code));
      reference = "curl -s --parallel: " + format_duration(run.elapsed);
      ratio = format_ratio(ours, run.elapsed);
    }
    report.rows.push_back({count + " × 1 MiB downloads at once, 2 workers",
                           format_duration(ours) + " (" + format_rate(bytes, ours) + ")", reference,
                           ratio});
  }
}

}  // namespace varnik::bench
