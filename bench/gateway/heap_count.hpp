#pragma once

// The heap's peak while a piece of work runs: this program replaces the global allocation
// functions, which count only while a measurement is armed (every thread's allocations).

#include <cstddef>
#include <functional>

// The most bytes held at once (beyond what was held when it began) while `work` ran.
std::size_t heap_peak_of(const std::function<void()>& work);
