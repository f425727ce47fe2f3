#include "tray_watch.hpp"

#include "wait_bounds.hpp"

namespace tarnshell {

TrayWatch::Admission TrayWatch::admit(Clock::time_point now) {
    return state_.with_locked([now](State& s) {
        if (!s.stalled)
            return Admission::Go;
        if (s.looking || now < s.next_look)
            return Admission::Refused;
        s.looking = true;
        return Admission::LookAgain;
    });
}

void TrayWatch::record(Admission admission, Outcome outcome, Clock::time_point now) {
    state_.with_locked([&](State& s) {
        const bool looked = admission == Admission::LookAgain;
        if (looked)
            s.looking = false;
        switch (outcome) {
            case Outcome::TimedOut:
                s.stalled = true;
                s.next_look = now + kLookAgainInterval;
                break;
            case Outcome::Answered:
                s.stalled = false;
                break;
            case Outcome::Failed:
                // No tray program (none, or another user's program on the pipe's name), or one
                // that closed the connection: nothing to wait for. Only the look again speaks for
                // the stall; other requests were admitted before it.
                if (looked)
                    s.stalled = false;
                break;
            case Outcome::NotSent:
                break;
        }
    });
}

void TrayWatch::forget() {
    state_.with_locked([](State& s) { s = State{}; });
}

TrayWatch& TrayWatch::process() {
    static TrayWatch watch;
    return watch;
}

}  // namespace tarnshell
