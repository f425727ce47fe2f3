#pragma once
// What the handler remembers, process-wide, about the tray program: whether it stalled (a menu
// request of some command object ran out of time). While it is remembered as stalled, menu
// requests are refused at once, so the command hides without waiting; every kLookAgainInterval
// one request may look again with a short bound (wait_bounds.hpp). An answer forgets the stall.
//
// The watch's lock is the innermost of the handler: it is taken under a connection slot's lock
// and never held while anything waits.

#include <chrono>

#include "base/guarded.hpp"

namespace tarnshell {

class TrayWatch {
  public:
    using Clock = std::chrono::steady_clock;

    enum class Admission {
        Go,         // the tray program is not known to stall: the usual bound
        LookAgain,  // it stalled; this request looks again, bounded by kLookAgainWait
        Refused,    // it stalled and it is not yet time to look again: no request
    };
    enum class Outcome {
        Answered,  // a reply came (of whatever kind)
        TimedOut,  // no reply in time, or no connection in time
        Failed,    // it failed otherwise (no tray program, another user's, broken pipe)
        NotSent,   // the request was not made after all
    };

    // May a menu request be made at `now`? A LookAgain admission is handed to one caller at a
    // time; it must be followed by record().
    Admission admit(Clock::time_point now);

    // How an admitted request ended. A time-out marks the tray program stalled; an answer, or a
    // look again that found no stall, forgets it.
    void record(Admission admission, Outcome outcome, Clock::time_point now);

    // Forgets everything, as at load.
    void forget();

    // The watch of this process, which every command object uses.
    static TrayWatch& process();

  private:
    struct State {
        bool stalled = false;
        bool looking = false;  // a LookAgain admission is out
        Clock::time_point next_look{};
    };
    base::Guarded<State> state_;
};

}  // namespace tarnshell
