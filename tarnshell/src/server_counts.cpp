#include "server_counts.hpp"

#include <atomic>
#include <cstddef>

namespace tarnshell {
namespace {

std::atomic<std::size_t> live_objects{0};
std::atomic<std::size_t> server_locks{0};

}  // namespace

void object_created() {
    live_objects.fetch_add(1, std::memory_order_relaxed);
}
void object_destroyed() {
    live_objects.fetch_sub(1, std::memory_order_acq_rel);
}
void server_locked() {
    server_locks.fetch_add(1, std::memory_order_relaxed);
}

void server_unlocked() {
    // An unbalanced unlock must not wrap the count around and keep the file loaded forever.
    std::size_t current = server_locks.load(std::memory_order_relaxed);
    while (current != 0 &&
           !server_locks.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
    }
}

bool can_unload() {
    return live_objects.load(std::memory_order_acquire) == 0 &&
           server_locks.load(std::memory_order_acquire) == 0;
}

}  // namespace tarnshell
