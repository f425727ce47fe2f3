#pragma once
// Driving a web view of this process from a test: its main loop and its page's script.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <thread>

namespace tarnmenu::desktop::testing {

// Runs the main loop until `done` holds; false after `limit`.
template <typename F>
bool spin_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the view has finished loading an address.
bool page_ready(WebKitWebView* view);

// Runs `expression` in the page (awaited): {"ok": value} or {"error": the rejection's message}.
std::string run_script(WebKitWebView* view, const std::string& expression);

}  // namespace tarnmenu::desktop::testing
