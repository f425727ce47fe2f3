#pragma once
// The moment by which a wait must end, or none. One deadline bounds every wait of an exchange
// (the connect, the write and the read), so a caller's bound covers the whole of it.
//
// A duration converts to the deadline that far from now, so a call can be given "100ms" as well.

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    // No bound: waits last as long as they must.
    Deadline() = default;
    // That long from now; a negative duration is a deadline that has passed.
    template <class Rep, class Period>
    Deadline(std::chrono::duration<Rep, Period> from_now)
        : at_(Clock::now() + std::chrono::duration_cast<Clock::duration>(from_now)) {}

    static Deadline at(Clock::time_point when) {
        Deadline deadline;
        deadline.at_ = when;
        return deadline;
    }

    bool bounded() const { return at_.has_value(); }

    // The time left at `now` in whole milliseconds, rounded up so that a wait of that length
    // does not end before the deadline; zero once it has passed. Only for a bounded deadline.
    std::chrono::milliseconds left(Clock::time_point now = Clock::now()) const {
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*at_ - now);
        return std::max(rest, std::chrono::milliseconds{0});
    }
    bool passed(Clock::time_point now = Clock::now()) const { return at_ && now >= *at_; }

  private:
    std::optional<Clock::time_point> at_;
};

}  // namespace platform
