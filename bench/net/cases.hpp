#pragma once

// The benchmark's cases; each adds its rows (and notes) to the report.

#include <filesystem>

#include "bench_server.hpp"
#include "report.hpp"
#include "runtime/runtime.hpp"

namespace varnik::bench {

// One small GET after another on loopback, beside `curl -s` (a process per call, and one
// process given every URL).
void bench_call_overhead(Report& report, BenchServer& server, runtime::Runtime& runtime);

// 100 downloads at once on the runtime's two workers: the threads held while every download
// waits for its response head, and the time for all 100 beside `curl -s --parallel`.
void bench_concurrent_downloads(Report& report, BenchServer& server, runtime::Runtime& runtime);

// GBK text decoded to UTF-8, beside the `iconv` command and iconv(3) in-process.
void bench_gbk_decoding(Report& report, const std::filesystem::path& scratch);

// 100 MiB encoded to Base64 and back, beside coreutils `base64`.
void bench_base64(Report& report, const std::filesystem::path& scratch);

}  // namespace varnik::bench
