#include "stall_cases.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "wait_bounds.hpp"

namespace tarnshell::testing {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// What a right-click costs beyond the handler's own bound: making the command object, its calls
// and the system's wake-ups on a loaded machine.
constexpr auto kSlack = 300ms;
// A right-click that the remembered stall hides sends nothing and waits for nothing.
constexpr auto kAtOnce = 50ms;

void expect_hidden_at_once(const std::function<RightClick()>& right_click, int count) {
    for (int i = 0; i < count; ++i) {
        const RightClick click = right_click();
        EXPECT_FALSE(click.shown) << "right-click " << i;
        EXPECT_LT(click.took, kAtOnce) << "right-click " << i;
    }
}

}  // namespace

void check_stall_cases(StalledTray& tray, const std::function<RightClick()>& right_click) {
    const RightClick first = right_click();
    const Clock::time_point stalled = Clock::now();
    EXPECT_FALSE(first.shown);
    EXPECT_LT(first.took, kMenuBudget + kSlack) << "the first right-click waits one budget";

    const std::size_t sent = tray.requests();
    expect_hidden_at_once(right_click, 10);
    EXPECT_EQ(tray.requests(), sent) << "the right-clicks of a remembered stall send nothing";

    std::this_thread::sleep_until(stalled + kLookAgainInterval + 20ms);
    const RightClick look = right_click();
    EXPECT_FALSE(look.shown);
    EXPECT_LT(look.took, kLookAgainWait + kSlack) << "a look again waits kLookAgainWait at most";
    expect_hidden_at_once(right_click, 3);  // the stall it found is remembered again

    tray.answer_again();
    const Clock::time_point answered = Clock::now();
    RightClick click = right_click();
    while (!click.shown && Clock::now() - answered < kLookAgainInterval + 2s) {
        EXPECT_LT(click.took, kLookAgainWait + kSlack);
        std::this_thread::sleep_for(100ms);
        click = right_click();
    }
    EXPECT_TRUE(click.shown) << "the menu comes back once the tray program answers";
    EXPECT_LT(Clock::now() - answered, kLookAgainInterval + 1s);
}

}  // namespace tarnshell::testing
