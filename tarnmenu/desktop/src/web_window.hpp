#pragma once
// One program window: a GtkWindow holding a WebKit web view that shows a page of the
// program's own scheme, with the command bridge installed. Main thread only.
//
// The web view never leaves the program's own pages: a navigation of any frame to another
// scheme is refused; a request for a new window (a link with a target, window.open) goes to
// the desktop's opener when it is an http or https address and is refused otherwise; the page's
// window.close(), moveTo() and resizeTo() change nothing.
//
// The command bridge comes from the frame guard (frame_guard/) in the web process, which gives
// it to frames of the own scheme only; without the guard no page has one. A message is rejected
// before it reaches any command unless both the window's page and the sending frame are of the
// own scheme, and the guard has reported in for the page in the web process that holds it now.
//
// The window keeps a record of the guard for its current web process: the guard reports in when
// the process makes the page, and is asked again at every page the view commits (a page may move
// to another web process). A guard that does not start, or whose web process ends, leaves the
// window's pages without commands, and the window tells why at Error (on_guard_log), once for
// each web process. A guard that has not reported in within kGuardReportBound is told at Warn:
// the pages reach no command until it does, and once it does the window tells that at Info. A
// web process that ends takes the record with it: a page loaded again in a new process must be
// reported in anew.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "log_facility.hpp"
#include "page_bridge.hpp"

namespace tarnmenu::desktop {

struct WebWindowHooks {
    // A message of the window's page: its JSON text; the answer JSON or the rejection text.
    std::function<BridgeResult(const WindowSettings&, std::string_view)> on_message;
    // The window is gone (destroyed by the user, a close request or the program).
    std::function<void(const std::string& label)> on_destroyed;
    // What the window has to tell of its frame guard, and at which level: the window's pages
    // reach no command (the guard did not start for the page, or the web process ended: Error,
    // each once per web process; the guard has not reported in in time: Warn, and Info once it
    // has after all), or a frame of the own scheme could not be given its bridge (Error).
    std::function<void(LogLevel level, std::string_view text)> on_guard_log;
    // Off only for tests that load a foreign page to see the bridge refuse it.
    bool own_pages_only = true;
};

// How long the frame guard of a new window's page may take to report in before the window says
// so: it does so when its web process makes the page, which takes a second or two where the
// process has to start first, and up to five on a machine that starts eight programs at once
// while busy with other work. A guard that reports in later still gives the pages their commands.
inline constexpr std::chrono::seconds kGuardReportBound{10};

// The file of the frame guard (frame_guard/frame_guard.cpp), which gives the command bridge to
// the frames of the own scheme and to no other.
inline constexpr std::string_view kFrameGuardFile = "tarnmenu-frame-guard.so";

// Has the web processes of `context` load the frame guard from `folder`. False, and nothing
// set, when the folder does not hold it: the program's pages would have no bridge.
bool install_frame_guard(WebKitWebContext* context, const std::string& folder);

// Makes the window for `settings` in `context`, not shown, loading its page. `icon` may be null.
// With `related`, the new view shares that view's web process (the program's pages all come
// from one origin), which spares a process per window.
GtkWidget* create_web_window(WebKitWebContext* context, const WindowSettings& settings,
                             GdkPixbuf* icon, WebWindowHooks hooks,
                             WebKitWebView* related = nullptr);

// The web view of a window made by create_web_window.
WebKitWebView* web_view_of(GtkWidget* window);

// Shows the window; presents it (focus) when its settings ask for focus.
void show_web_window(GtkWidget* window);

}  // namespace tarnmenu::desktop
