#pragma once
// The command bridge between page script and the program, without the web view: which pages
// may use it, how a page's message names its command, and where each command goes.
//
// A page sends {cmd: "<name>", ...arguments}. Names beginning with "plugin:" are the shell's
// own page facilities: "plugin:log|log" (a record for the log facility) and
// "plugin:clipboard|write_text" (only in a window made with clipboard access); every other
// "plugin:" name (window control among them) is refused as not allowed. All other names go to
// the page command dispatcher with the arguments as one JSON object text.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tarnmenu::desktop {

// The URI scheme of the program's own pages, and their origin.
inline constexpr std::string_view kPageScheme = "tarn";
inline constexpr std::string_view kPageOrigin = "tarn://localhost";
// The name of the message handler pages send through: window.webkit.messageHandlers.tarn.
inline constexpr std::string_view kBridgeName = "tarn";
// The rejection of a message that does not come from a page of the own scheme.
inline constexpr char kForeignPageRefusal[] =
    "not allowed: only the program's own pages reach its commands";
// The rejection of a message from a page whose frame guard has not reported in, or has failed,
// in the web process that holds the page.
inline constexpr char kUnguardedPageRefusal[] =
    "not allowed: the frame guard has not reported in for this page";

// The messages between the frame guard, which gives the own pages their bridge in the web
// process (frame_guard/), and the window (WebKit user messages between the page and its view):
// - kGuardReadyMessage, no parameters, page to view: the guard has started for the page; sent
//   before the page loads anything.
// - kGuardCheckMessage, no parameters, view to page: is the guard there for the page in the web
//   process that holds it now? Answered kGuardReadyMessage by the guard; where no guard runs,
//   WebKit answers that nobody handled it.
// - kGuardFaultMessage, (s) what failed: a frame of the own scheme could not be given its bridge.
// - kCommandMessage, (ss) the sending frame's address and the page's message as JSON text;
//   answered (bs): whether the command succeeded, and its answer JSON or its rejection text.
inline constexpr char kGuardReadyMessage[] = "tarn.guard-ready";
inline constexpr char kGuardCheckMessage[] = "tarn.guard-check";
inline constexpr char kGuardFaultMessage[] = "tarn.guard-fault";
inline constexpr char kCommandMessage[] = "tarn.command";

// Whether `uri` is a page of the program's own scheme (the scheme compared without regard to
// ASCII case, as URI schemes are). Defined in own_page.cpp, which the frame guard shares.
bool is_own_page(std::string_view uri);

// The address that shows `route` ("/about") in a window. The route "index.html" is the pages'
// root address, route "/": the index page.
std::string page_address(std::string_view route);

struct PageMessage {
    std::string name;
    std::string args_json;  // the message without "cmd", a JSON object text
};

// Reads a page's message (a JSON text), iteratively as every page's JSON is read: a message
// nested deeply costs no stack. Fails with a text for anything but an object whose first "cmd"
// member is a string; the arguments are the other members, in their order.
std::expected<PageMessage, std::string> parse_page_message(std::string_view json);

// The answer as JSON text, or the rejection text.
using BridgeResult = std::expected<std::string, std::string>;

// What the bridge hands each kind of command to.
struct BridgeTargets {
    // A program command: name, arguments, the calling window's label.
    std::function<BridgeResult(std::string_view, std::string_view, std::string_view)> command;
    // A page log record (the arguments of plugin:log|log).
    std::function<std::expected<void, std::string>(std::string_view)> log_record;
    // Clipboard text.
    std::function<void(std::string_view)> write_clipboard;
};

// Runs one message of the page in window `label` (made with clipboard access or not).
BridgeResult dispatch_page_message(const PageMessage& message, std::string_view label,
                                   bool clipboard_allowed, const BridgeTargets& targets);

}  // namespace tarnmenu::desktop
