#pragma once

// JSON bodies of every shape within the limits (a text send's 2 MiB body, a WebSocket
// message's 16 MiB), each beside a plain body of the same size: the reader's time and heap peak,
// and the time to the 401 of an unauthenticated /sendMessage through the gateway.

#include <cstdint>

void json_body_benchmarks(std::uint16_t port);
