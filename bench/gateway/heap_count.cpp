/*
 * Measures heap use by sending the global new and delete through allocate and release, which
 * update shared atomic counters only while armed. heap_peak_of zeroes the counters, arms them,
 * runs the work and reads the peak, so two measurements must not overlap.
 */
#include "heap_count.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<long> held{0};
std::atomic<long> peak{0};

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would be taken for exhaustion.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (armed.load(std::memory_order_relaxed)) {
    const long now =
        held.fetch_add(static_cast<long>(malloc_usable_size(block)), std::memory_order_relaxed) +
        static_cast<long>(malloc_usable_size(block));
    long seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once another thread has recorded a higher
    // peak.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
  }
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  if (armed.load(std::memory_order_relaxed)) {
    held.fetch_sub(static_cast<long>(malloc_usable_size(block)), std::memory_order_relaxed);
  }
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  release(block);
}

std::size_t heap_peak_of(const std::function<void()>& work) {
  held = 0;
  peak = 0;
  armed = true;
  work();
  armed = false;
  // Freeing blocks from before the measurement can take `held` below zero; the peak itself starts
  // at zero.
  return static_cast<std::size_t>(std::max(0L, peak.load()));
}
