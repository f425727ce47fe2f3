#pragma once
// What a tray program that stalls costs the file manager, one right-click after another. The
// cases are the same on every system; each system's test brings its own stand-in of a stalled
// tray program and its own way of making a right-click.

#include <chrono>
#include <cstddef>
#include <functional>

namespace tarnshell::testing {

// One right-click with a new command object: how long it took, and whether the command showed.
struct RightClick {
    std::chrono::steady_clock::duration took{};
    bool shown = false;
};

// A tray program that takes connections and never answers.
class StalledTray {
  public:
    virtual ~StalledTray() = default;
    // How many requests have reached it so far.
    virtual std::size_t requests() const = 0;
    // From now on it answers the menu requests.
    virtual void answer_again() = 0;
};

// Checks, with `tray` stalled when called: the first right-click waits at most the menu budget;
// the next ten are hidden at once and send nothing; once the look-again interval has passed, one
// right-click looks again for at most kLookAgainWait, and the stall it finds is remembered
// again; when the tray program answers again, the menu comes back by the next look again.
void check_stall_cases(StalledTray& tray, const std::function<RightClick()>& right_click);

}  // namespace tarnshell::testing
