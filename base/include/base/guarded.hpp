#pragma once
// A value that can be reached only while its lock is held.
//
//   Guarded<Cache, std::shared_mutex> cache;
//   cache.with_locked([&](Cache& c) { c.update(); });        // exclusive
//   cache.with_shared([&](const Cache& c) { c.read(); });    // shared (shared mutexes only)
//   auto locked = cache.lock();  locked->update();           // held until `locked` goes
//
// The value is never handed out without a lock object that lives at least as long as the
// caller's use of it; keeping a reference past the callback is the caller's fault.

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace base {

// A reference to a guarded value together with the lock that guards it. Move-only.
template <typename T, typename Lock>
class Locked {
  public:
    Locked(Lock lock, T& value) : lock_(std::move(lock)), value_(&value) {}
    Locked(Locked&&) noexcept = default;
    Locked& operator=(Locked&&) noexcept = default;
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

  private:
    Lock lock_;
    T* value_;
};

template <typename Mutex>
concept SharedLockable = requires(Mutex& m) {
    m.lock_shared();
    m.unlock_shared();
};

template <typename T, typename Mutex = std::mutex>
class Guarded {
  public:
    template <typename... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs `f` with the value under the exclusive lock and returns what `f` returns.
    template <typename F>
    decltype(auto) with_locked(F&& f) {
        std::unique_lock lock(mutex_);
        return std::forward<F>(f)(value_);
    }

    // Runs `f` with the value under the shared lock.
    template <typename F>
    requires SharedLockable<Mutex>
    decltype(auto) with_shared(F&& f) const {
        std::shared_lock lock(mutex_);
        return std::forward<F>(f)(std::as_const(value_));
    }

    // The value under the exclusive lock, held until the result is destroyed.
    Locked<T, std::unique_lock<Mutex>> lock() { return {std::unique_lock(mutex_), value_}; }

    // The value under the shared lock, held until the result is destroyed.
    Locked<const T, std::shared_lock<Mutex>> lock_shared() const requires SharedLockable<Mutex> {
        return {std::shared_lock(mutex_), value_};
    }

  private:
    mutable Mutex mutex_;
    T value_;
};

}  // namespace base
