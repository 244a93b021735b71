#pragma once

// A plain blocking TCP connection to the gateway on loopback, for the benchmarks that write and
// read raw bytes.

#include <cstdint>

// The connected descriptor, or -1 when the connection could not be made.
int open_loopback(std::uint16_t port);
