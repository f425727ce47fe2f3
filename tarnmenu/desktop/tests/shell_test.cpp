// The desktop shell in this process on a private desktop: the command bridge of real web views,
// windows by label, dialogs and the message box reached from other threads.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app_config.hpp"
#include "asset_scheme.hpp"
#include "asset_table.hpp"
#include "desktop_app.hpp"
#include "desktop_session.hpp"
#include "log_facility.hpp"
#include "notification_service.hpp"
#include "page_bridge.hpp"
#include "page_script.hpp"
#include "platform/shell.hpp"
#include "testkit/testkit.hpp"
#include "web_window.hpp"

namespace tarnmenu::desktop::testing {
namespace {

using namespace std::chrono_literals;

// Tests the desktop shell inside this process against real web views. One application is built
// lazily by shell() and lives for the whole run; its command handler records every call and gives
// fixed answers. Each test spins the GTK main loop through spin_until while scripts run in the
// pages, so work carried to the main loop can finish. Tests of origins and the frame guard build
// their own ephemeral web contexts, which they must destroy after their windows. The windows
// "plain" and "clip" and the recorded calls are shared by all tests, and SetUp resets them before
// each one.
struct CommandCall {
    std::string name;
    std::string args;
    std::string label;
};

// One application for the whole program (GTK and the shell's log route are set up once).
struct Shell {
    // Declared before app, so the session exists before the constructor body builds the
    // application; log_file resolves the log under its data folder.
    std::unique_ptr<DesktopSession> session = std::make_unique<DesktopSession>();
    // Each command that reaches the invoke handler, in arrival order, refused ones included. SetUp
    // clears it, so a test sees only its own calls.
    std::vector<CommandCall> calls;
    std::shared_ptr<DesktopApp> app;

    // The handler answers "refuse" with an error and "other_bytes" with text that is not UTF-8.
    // Any other name gets a fixed JSON object, so tests can tell how the bridge wraps each kind of
    // answer.
    Shell() {
        ApiFileCache api_cache;
        AppBuilder builder;
        builder.log_file("shell.log");
        // The folder comes from the build, so this resolves to wherever the frame guard module was
        // built.
        builder.frame_guard_folder(TARN_FRAME_GUARD_DIR);
        builder.invoke_handler([this](std::string_view name, std::string_view args,
                                      std::string_view label, AppHandle&,
                                      const CommandStates&) -> CommandResult {
            // The call is recorded before the name is checked, so a refused or malformed answer
            // still counts as having reached the handler.
            calls.push_back({std::string(name), std::string(args), std::string(label)});
            if (name == "refuse")
                return std::unexpected(std::string("refused here"));
            if (name == "other_bytes")
                return std::string("\"a\xff\"");  // a text that is not UTF-8
            return std::string(R"({"answer":[1,"two"]})");
        });
        builder.manage(
            ManagedStates{std::make_shared<StoredActionState>(), api_cache,
                          std::make_shared<SharedDriveStatus>(DriveStatusCache(api_cache))});
        // A failed build throws from the first shell() call, so no test runs against a missing
        // application.
        auto built = builder.build(AppConfig{}, compiled_assets());
        if (!built)
            throw std::runtime_error(built.error());
        app = *built;
    }

    // Data folder, then the config's identifier, then "logs", then the name given to log_file
    // above; tests read the shell's own log lines from here.
    std::filesystem::path log_file() const {
        return session->data_dir() / AppConfig{}.identifier / "logs" / "shell.log";
    }
};

// Null until the first shell() call; EndSession checks it, so a run that never used the shell
// tears nothing down.
Shell* instance = nullptr;

Shell& shell() {
    if (!instance)
        instance = new Shell;  // the application lives until the process ends, as the program's
    return *instance;
}

// Ends the private desktop's servers when the tests are done (the application stays).
class EndSession : public ::testing::Environment {
  public:
    // Only the session is reset. The application and its windows stay, as the process ends right
    // after.
    void TearDown() override {
        if (instance)
            instance->session.reset();
    }
};
// Registered during static initialisation, before main runs the tests; gtest takes ownership of
// the environment.
const auto* const end_session = ::testing::AddGlobalTestEnvironment(new EndSession);

// Only the label and the clipboard flag vary between windows. A window made with the flag set may
// write the clipboard, as the "clip" case in ShellFacilitiesFollowTheirRules shows, while "plain"
// is refused.
WindowSettings window_settings(std::string label, bool clipboard = false) {
    return WindowSettings{std::move(label), "/index.html", "Bridge", 300, 200, false, false,
                          clipboard,        true};
}

// Hooks whose commands note each message in `reached` and answer null.
WebWindowHooks recording_hooks(std::vector<std::string>& reached) {
    WebWindowHooks hooks;
    // `reached` is captured by reference, so it must outlive every window built with these hooks.
    hooks.on_message = [&reached](const WindowSettings&, std::string_view json) -> BridgeResult {
        // Keeps the message as the bridge serialised it, e.g. {cmd: "first"} arrives as
        // {"cmd":"first"}.
        reached.emplace_back(json);
        // The literal null becomes the page's answer, so a post through these hooks yields
        // {"ok":null}.
        return std::string("null");
    };
    return hooks;
}

// Null when no window has the label; page_ready is then polled with a null view until a window
// appears.
WebKitWebView* view_of(const std::string& label) {
    GtkWidget* window = shell().app->window(label);
    return window ? web_view_of(window) : nullptr;
}

// Posts `message` (a JS object literal) through the bridge.
std::string post(WebKitWebView* view, const std::string& message) {
    // The message is spliced in as JavaScript source, so it must be an expression. The result is
    // run_script's wrapper, {"ok":...} or {"error":...}.
    return run_script(view, "window.webkit.messageHandlers.tarn.postMessage(" + message + ")");
}

// A loopback HTTP server for a page of another origin; counts the requests it gets.
struct ForeignServer {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    int requests = 0;
    std::string page;
    std::string uri;

    explicit ForeignServer(std::string html = "<!doctype html><title>foreign</title><p>foreign</p>")
        : page(std::move(html)) {
        // Every path gets the same page. The user data is this object, so requests are counted on
        // the instance that made the server.
        soup_server_add_handler(
            server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer user) {
                auto* self = static_cast<ForeignServer*>(user);
                ++self->requests;
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY,
                                                 self->page.data(), self->page.size());
            },
            this, nullptr);
        // Port 0 makes the system choose a free loopback port; the URI is read back just after so
        // tests can link to it.
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(server);
        // Uses the first URI the server lists.
        char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        uri = text;
        g_free(text);
        // Each list element holds a GUri reference, released here together with the list.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~ForeignServer() { g_object_unref(server); }
};

class ShellTest : public ::testing::Test {
  protected:
    // The two windows are made once and reused, since the application outlives each test. SetUp
    // only recreates a missing one, then waits for both pages to be ready.
    void SetUp() override {
        shell().calls.clear();
        for (const auto& label : {"plain", "clip"}) {
            if (!shell().app->window(label)) {
                ASSERT_TRUE(shell().app->create_window(
                    window_settings(label, label == std::string("clip"))));
            }
            // ASSERT inside SetUp stops the test when a page never becomes ready within
            // spin_until's default wait.
            ASSERT_TRUE(spin_until([&] { return page_ready(view_of(label)); }));
        }
    }
};

TEST_F(ShellTest, OwnPagesReachTheCommandsWithTheirArgumentsAndGetTheAnswerAsJson) {
    WebKitWebView* view = view_of("plain");
    // The page's module writes "ready" into #state, so this proves the page script ran, not just
    // that the HTML loaded.
    EXPECT_EQ(run_script(view, "document.getElementById('state').textContent"), R"({"ok":"ready"})")
        << "the page's module, loaded by a root-relative path, never ran";

    // The bridge takes `cmd` out as the name and serialises the other fields as the arguments,
    // e.g. {cmd, key: "v", n: [2]} becomes {"key":"v","n":[2]}. The handler's text is embedded
    // unquoted under "ok".
    EXPECT_EQ(post(view, R"({cmd: "get_app_details", key: "v", n: [2]})"),
              R"({"ok":{"answer":[1,"two"]}})");
    ASSERT_EQ(shell().calls.size(), 1U);
    EXPECT_EQ(shell().calls[0].name, "get_app_details");
    EXPECT_EQ(shell().calls[0].args, R"({"key":"v","n":[2]})");
    EXPECT_EQ(shell().calls[0].label, "plain");

    EXPECT_EQ(post(view, R"({cmd: "refuse"})"), R"({"error":"refused here"})");
    // The 0xFF byte comes back as the three UTF-8 bytes of the Unicode replacement character, so
    // the page still gets valid JSON.
    EXPECT_EQ(post(view, R"({cmd: "other_bytes"})"), "{\"ok\":\"a\xEF\xBF\xBD\"}");
    // No page was taken as unguarded (a guard that is only late, on a busy machine, is a
    // warning).
    for (const auto& line : testkit::read_lines(shell().log_file()))
        EXPECT_FALSE(line.find("[ERROR]") != std::string::npos &&
                     line.find("frame guard") != std::string::npos)
            << line;
}

TEST_F(ShellTest, ShellFacilitiesFollowTheirRules) {
    // Each case names the window that sends, the message and the exact answer the page should get.
    struct Case {
        const char* window;
        const char* message;
        const char* answer;
    };
    const Case cases[] = {
        {"plain", R"({cmd: "plugin:window|close"})",
         R"({"error":"plugin:window|close not allowed"})"},
        {"plain", R"({cmd: "plugin:window|set_size", width: 10})",
         R"({"error":"plugin:window|set_size not allowed"})"},
        {"plain", R"({cmd: "plugin:clipboard|write_text", text: "secret"})",
         R"({"error":"plugin:clipboard|write_text not allowed"})"},
        {"clip", R"({cmd: "plugin:clipboard|write_text", text: "copied"})", R"({"ok":null})"},
        {"plain", R"({cmd: "plugin:log|log", level: 3, message: "hello", location: "here"})",
         R"({"ok":null})"},
        {"plain", R"({noCommand: 1})", R"({"error":"the message names no command"})"},
    };
    // The window plugin commands are refused for every window. Clipboard writing is refused for
    // "plain" and allowed for "clip"; the log command and the malformed message need no
    // permission.
    for (const auto& c : cases)
        EXPECT_EQ(post(view_of(c.window), c.message), c.answer) << c.message;
    // Plugin commands and malformed messages are handled by the shell itself, so none of them
    // reach the invoke handler, allowed or refused.
    EXPECT_TRUE(shell().calls.empty());

    // Runs a nested main loop until the clipboard answers; the text returned is newly allocated
    // and freed below.
    gchar* clipboard = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    // Only the allowed write from "clip" may have set this, so "secret" from "plain" must not
    // appear.
    ASSERT_NE(clipboard, nullptr);
    EXPECT_STREQ(clipboard, "copied");
    g_free(clipboard);

    bool logged = false;
    for (const auto& line : testkit::read_lines(shell().log_file()))
        logged = logged || line.ends_with("[INFO][here] hello");
    EXPECT_TRUE(logged);
}

TEST_F(ShellTest, PageScriptCannotCloseOrLeaveItsWindow) {
    ForeignServer foreign;
    WebKitWebView* view = view_of("plain");
    GtkWidget* window = shell().app->window("plain");
    gint width = 0;
    gint height = 0;
    // The size is read before the scripts run, so any resize by the page would show as a
    // difference below.
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    // Each script ends in `true` so run_script gets a value it can return.
    run_script(view, "(window.close(), window.resizeTo(50, 60), window.moveTo(5, 5), true)");
    run_script(view, "(location.href = '" + foreign.uri + "', true)");
    // About half a second of main loop, 50 turns of 10 ms, gives a queued close, resize or
    // navigation time to land.
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(10ms);
    // The same widget under the label shows the window was neither closed nor replaced.
    ASSERT_EQ(shell().app->window("plain"), window);
    gint now_width = 0;
    gint now_height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &now_width, &now_height);
    EXPECT_EQ(std::pair(now_width, now_height), std::pair(width, height));
    EXPECT_TRUE(is_own_page(webkit_web_view_get_uri(view)));
    // Zero requests means the navigation was stopped before anything was sent to the foreign
    // server.
    EXPECT_EQ(foreign.requests, 0);
}

TEST_F(ShellTest, NewWindowLinksGoToTheDesktopsOpener) {
    std::vector<platform::ShellLaunch> launches;
    // The observer records each launch plan the shell makes, so the test can check what would have
    // been opened.
    platform::set_launch_observer(
        [&](const platform::ShellLaunch& plan) { launches.push_back(plan); });
    // A link with a target, as the About page's product link.
    const auto click = [&](const std::string& href) {
        run_script(view_of("plain"),
                   "(() => { const a = document.createElement('a'); a.href = '" + href +
                       "'; a.target = '_blank'; document.body.append(a); a.click(); return true; "
                       "})()");
    };
    click("file:///etc/passwd");
    // The file: link is clicked first. Only the https link should produce a plan.
    click("https://quenmark.org/product");
    spin_until([&] { return !launches.empty(); }, 5s);
    // Cleared before the checks, so launches made after this test are not pushed into a vector
    // that no longer exists.
    platform::set_launch_observer(nullptr);
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0].verb, "open");
    EXPECT_EQ(launches[0].file, "https://quenmark.org/product");
    // The plan opens the address with xdg-open, the address passed as its only argument.
    EXPECT_EQ(launches[0].argv,
              (std::vector<std::string>{"xdg-open", "https://quenmark.org/product"}));
}

TEST_F(ShellTest, APageOfAnotherOriginCannotReachTheCommands) {
    // The foreign page has no bridge; a frame of the own scheme in it has one, and the window
    // refuses what it sends, since the window's page is not of the own scheme.
    ForeignServer foreign(
        "<!doctype html><title>foreign</title><script>window.reports = [];"
        "addEventListener('message', (event) => window.reports.push(String(event.data)));"
        "</script><iframe src='tarn://localhost/sender.html'></iframe>");
    std::vector<std::string> reached;
    WebWindowHooks hooks = recording_hooks(reached);
    // The context below is separate from the application's, so the scheme and the frame guard are
    // installed here by hand.
    hooks.own_pages_only = false;  // let the foreign page load, to see the bridge refuse it
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    register_asset_scheme(context, compiled_assets());
    ASSERT_TRUE(install_frame_guard(context, TARN_FRAME_GUARD_DIR));
    WindowSettings foreign_window = window_settings("foreign");
    // The route is never loaded, since the foreign address is loaded directly below.
    foreign_window.route = "unused";
    GtkWidget* window = create_web_window(context, foreign_window, nullptr, hooks);
    WebKitWebView* view = web_view_of(window);
    webkit_web_view_load_uri(view, foreign.uri.c_str());
    std::string reports;
    spin_until(
        [&] {
            const char* uri = webkit_web_view_get_uri(view);
            // Reports are read only once the view shows the http page, so a page from before the
            // load is never asked.
            reports = uri && std::string_view(uri).starts_with("http")
                          ? run_script(view, "window.reports ?? []")
                          : "";
            return reports.find("rejected") != std::string::npos ||
                   reports.find("answered") != std::string::npos;
        },
        10s);
    EXPECT_EQ(reports, R"({"ok":["rejected: not allowed: only the program's own pages reach its )"
                       R"(commands"]})");
    // The foreign page itself gets no webkit message handlers.
    EXPECT_EQ(run_script(view, "typeof window.webkit"), R"({"ok":"undefined"})");
    EXPECT_TRUE(reached.empty());
    // At least one request proves the foreign page really loaded, so the refusal above was not
    // just a failed load.
    EXPECT_GE(foreign.requests, 1);
    gtk_widget_destroy(window);
    // The window goes before the context it was made in.
    g_object_unref(context);
}

TEST_F(ShellTest, FramesOfOtherAddressesInAnOwnPageCannotReachTheCommands) {
    // An http and a data: frame (probe.html) find no bridge of their own, none in an empty frame
    // of theirs, and cannot reach the bridge of a tarn: frame of theirs. Only the web view's
    // same-origin rule keeps them out of that frame: a message sent through its bridge comes from
    // a frame of the own scheme in a page of the own scheme, which nothing after it refuses.
    std::vector<std::string> reached;
    WebWindowHooks hooks = recording_hooks(reached);
    hooks.own_pages_only = false;  // let the frames load, to see that they find no bridge
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    register_asset_scheme(context, compiled_assets());
    ASSERT_TRUE(install_frame_guard(context, TARN_FRAME_GUARD_DIR));
    const auto probe = compiled_assets().serve("/probe.html");
    ASSERT_TRUE(probe);
    // probe.html is served over http, so the same probe runs both at an http address and, through
    // frames.html, in a data: frame.
    ForeignServer foreign(std::string(probe->bytes.begin(), probe->bytes.end()));

    WindowSettings frames = window_settings("frames");
    // frames.html reads the foreign address from its query string to build its http frame.
    frames.route = "/frames.html?foreign=" + foreign.uri;
    GtkWidget* window = create_web_window(context, frames, nullptr, hooks);
    WebKitWebView* view = web_view_of(window);
    ASSERT_TRUE(spin_until([&] { return page_ready(view); }));
    std::string reports;
    spin_until(
        [&] {
            // Sorted, so the order in which the frames finish loading cannot change the text
            // compared.
            reports = run_script(view, "window.reports.slice().sort()");
            return reports.find("data:") != std::string::npos &&
                   reports.find("http:") != std::string::npos;
        },
        10s);
    EXPECT_EQ(reports,
              R"({"ok":["data: no bridge, its empty frame: no bridge, its tarn: frame (has a )"
              R"(bridge): no bridge","http: no bridge, its empty frame: no bridge, its tarn: )"
              R"(frame (has a bridge): no bridge"]})");
    EXPECT_GE(foreign.requests, 1);
    // The own page itself keeps its bridge.
    EXPECT_EQ(post(view, R"({cmd: "from the own page"})"), R"({"ok":null})");
    EXPECT_EQ(reached, std::vector<std::string>{R"({"cmd":"from the own page"})"});
    gtk_widget_destroy(window);
    g_object_unref(context);
}

TEST_F(ShellTest, ABridgeKeptFromAFrameIsRefusedOnceTheFrameMovesToAnotherAddress) {
    std::vector<std::string> reached;
    WebWindowHooks hooks = recording_hooks(reached);
    hooks.own_pages_only = false;  // let the frame move to other addresses
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    register_asset_scheme(context, compiled_assets());
    ASSERT_TRUE(install_frame_guard(context, TARN_FRAME_GUARD_DIR));
    ForeignServer foreign;

    WindowSettings keeper = window_settings("keeper");
    // keeper.html keeps the bridge of a tarn: frame, then moves that frame to the foreign http
    // address, to about: and to data:, posting through the kept bridge each time.
    keeper.route = "/keeper.html?foreign=" + foreign.uri;
    GtkWidget* window = create_web_window(context, keeper, nullptr, hooks);
    WebKitWebView* view = web_view_of(window);
    ASSERT_TRUE(spin_until([&] { return page_ready(view); }));
    EXPECT_TRUE(spin_until([&] { return run_script(view, "window.done") == R"({"ok":true})"; }))
        << run_script(view, "window.reports");
    const std::string refused = std::string("rejected: ") + kForeignPageRefusal;
    // Only the first post, made while the frame was still at tarn:, is answered; each post after a
    // move is refused with kForeignPageRefusal.
    EXPECT_EQ(run_script(view, "window.reports"), R"({"ok":["tarn: answered null","http: )" +
                                                      refused + R"(","about: )" + refused +
                                                      R"(","data: )" + refused + R"("]})");
    // The refused posts never reach the hooks.
    EXPECT_EQ(reached, std::vector<std::string>{R"({"cmd":"from the frame at tarn:"})"});
    EXPECT_GE(foreign.requests, 1);
    gtk_widget_destroy(window);
    g_object_unref(context);
}

// A window in a web context of its own whose web processes load the frame guard, and the modules
// named, from a folder of the test's own; what reaches the window's commands, and what it tells.
struct GuardedWindow {
    // The guard is copied here, so tests can delete or damage it without touching the shared build
    // folder. Declared first, it is removed last, after the destructor body has dropped the window
    // and context.
    testkit::TempDir folder;
    std::vector<std::string> reached;
    // Filled by on_guard_log from the window's web process, so tests poll its size with
    // spin_until.
    std::vector<std::string> problems;  // told at Error
    std::vector<std::string> notes;     // told at another level
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;

    GuardedWindow(const std::string& label, const std::vector<std::filesystem::path>& modules) {
        // copy_file fails if the target exists; the folder is new here, so it does not.
        std::filesystem::copy_file(std::filesystem::path(TARN_FRAME_GUARD_DIR) / kFrameGuardFile,
                                   guard());
        // Extra modules are copied next to the guard, so the web process loads them from the same
        // folder.
        for (const auto& module : modules)
            std::filesystem::copy_file(module, folder.path() / module.filename());
        register_asset_scheme(context, compiled_assets());
        install_frame_guard(context, folder.path().string());
        WebWindowHooks hooks = recording_hooks(reached);
        hooks.on_guard_log = [this](LogLevel level, std::string_view text) {
            (level == LogLevel::Error ? problems : notes).emplace_back(text);
        };
        window = create_web_window(context, window_settings(label), nullptr, std::move(hooks));
        view = web_view_of(window);
    }
    // The window goes before its context; the temporary folder goes after, as a member.
    ~GuardedWindow() {
        gtk_widget_destroy(window);
        g_object_unref(context);
    }
    std::filesystem::path guard() const { return folder.path() / kFrameGuardFile; }
};

TEST_F(ShellTest, AWebProcessThatEndsTakesTheRecordOfItsGuardWithIt) {
    GuardedWindow guarded("restarted", {});
    ASSERT_TRUE(spin_until([&] { return page_ready(guarded.view); }));
    EXPECT_EQ(post(guarded.view, R"({cmd: "first"})"), R"({"ok":null})");

    // The next web process finds no frame guard that loads.
    std::filesystem::remove(guarded.guard());
    std::ofstream(guarded.guard()) << "not a module";
    // Ending the process is the first problem; the reload after it starts a process that finds the
    // damaged guard, the second problem.
    webkit_web_view_terminate_web_process(guarded.view);
    ASSERT_TRUE(spin_until([&] { return guarded.problems.size() == 1; }));
    EXPECT_EQ(guarded.problems[0],
              "the web process of the window restarted ended (the program ended it); its pages "
              "reach no command");
    webkit_web_view_reload(guarded.view);
    ASSERT_TRUE(spin_until([&] { return guarded.problems.size() == 2; }))
        << "a page in a web process without the guard went untold";
    EXPECT_EQ(guarded.problems[1],
              "the frame guard did not start for the window restarted (its module is missing, "
              "damaged or does not fit this WebKit); its pages reach no command");
    ASSERT_TRUE(spin_until([&] { return page_ready(guarded.view); }));
    // The page still loads but gets no bridge without the guard.
    EXPECT_EQ(run_script(guarded.view, "typeof window.webkit"), R"({"ok":"undefined"})");

    // Nor does the failure outlast its web process: with the guard back, the next one's page
    // reaches the commands.
    std::filesystem::remove(guarded.guard());
    std::filesystem::copy_file(std::filesystem::path(TARN_FRAME_GUARD_DIR) / kFrameGuardFile,
                               guarded.guard());
    webkit_web_view_terminate_web_process(guarded.view);
    // Ending the process is told again, the third problem; the reload that follows adds none, as
    // the count checked at the end shows.
    ASSERT_TRUE(spin_until([&] { return guarded.problems.size() == 3; }));
    webkit_web_view_reload(guarded.view);
    ASSERT_TRUE(spin_until([&] { return page_ready(guarded.view); }));
    EXPECT_EQ(post(guarded.view, R"({cmd: "again"})"), R"({"ok":null})");
    EXPECT_EQ(guarded.reached,
              (std::vector<std::string>{R"({"cmd":"first"})", R"({"cmd":"again"})"}));
    EXPECT_EQ(guarded.problems.size(), 3U);
}

TEST_F(ShellTest, AGuardThatReportsInLateIsToldAndItsPageReachesTheCommandsOnceItHas) {
    // Beside the frame guard, a module that holds up the web process's start for longer than the
    // window waits before it tells: as a machine too busy to start a web process in time.
    static_assert(std::chrono::seconds(TARN_MODULE_STALL_SECONDS) > kGuardReportBound);
    GuardedWindow late("late", {std::filesystem::path(TARN_FAILING_MODULE_DIR) / "stalls.so"});
    ASSERT_TRUE(spin_until([&] { return !late.notes.empty(); }));
    EXPECT_EQ(late.notes,
              std::vector<std::string>{"the frame guard has not reported in for the window late "
                                       "within " +
                                       std::to_string(kGuardReportBound.count()) +
                                       " s (its web process does not start or hangs); its pages "
                                       "reach no command until it does"});
    // Up to 30 s, since the stalling module holds the process for TARN_MODULE_STALL_SECONDS before
    // the page can load.
    ASSERT_TRUE(spin_until([&] { return page_ready(late.view); }, 30s));
    EXPECT_EQ(post(late.view, R"({cmd: "late"})"), R"({"ok":null})");
    EXPECT_EQ(late.reached, std::vector<std::string>{R"({"cmd":"late"})"});
    EXPECT_EQ(late.notes.back(),
              "the frame guard has reported in for the window late after all; its pages reach "
              "their commands");
    // Lateness is told as a note only, never as an error.
    EXPECT_TRUE(late.problems.empty());
}

TEST_F(ShellTest, ALabelIsTakenWhileItsWindowLivesAndFreeAfterItIsClosed) {
    DesktopApp& app = *shell().app;
    ASSERT_TRUE(app.create_window(window_settings("once")));
    const auto second = app.create_window(window_settings("once"));
    // A second window with a live label is refused, and the error text names the label.
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "a window labelled once exists");

    ASSERT_TRUE(app.request_close("once"));
    EXPECT_NE(app.window("once"), nullptr) << "a close request is queued, not carried out at once";
    // The close happens on a later turn of the main loop, which spin_until runs.
    ASSERT_TRUE(spin_until([&] { return app.window("once") == nullptr; }));

    // From another thread: carried to the main loop, which this thread runs.
    auto created =
        std::async(std::launch::async, [&] { return app.create_window(window_settings("once")); });
    ASSERT_TRUE(spin_until([&] { return created.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(created.get());
    EXPECT_NE(app.window("once"), nullptr);
    // Showing an unknown label fails instead of creating a window.
    EXPECT_FALSE(app.show_window("none"));
}

// Returns a visible toplevel with this exact title, the last one listed when several match, or
// null.
GtkWidget* find_toplevel(const std::string& title) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
        if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(it->data)))
            found = GTK_WIDGET(it->data);
    }
    g_list_free(all);
    return found;
}

TEST_F(ShellTest, DialogFuturesResolveOnceByTheButtonOrFalseWhenTheDialogGoes) {
    DesktopApp& app = *shell().app;
    struct Case {
        DialogButtons buttons;
        // Only OK and Yes count as true; Cancel, No, closing by the window manager and destroying
        // the dialog all give false.
        int response;  // -1: the dialog is destroyed without an answer
        bool answer;
    };
    const Case cases[] = {
        {DialogButtons::Ok, GTK_RESPONSE_OK, true},
        {DialogButtons::YesNo, GTK_RESPONSE_YES, true},
        {DialogButtons::YesNo, GTK_RESPONSE_NO, false},
        {DialogButtons::OkCancel, GTK_RESPONSE_CANCEL, false},
        {DialogButtons::OkCancel, GTK_RESPONSE_DELETE_EVENT, false},
        {DialogButtons::YesNo, -1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh title for each case keeps find_toplevel from catching the dialog of an earlier
        // case.
        const std::string title = "Dialog " + std::to_string(n++);
        // Asked from a worker thread, as the pipe server asks.
        auto answer = std::async(std::launch::async, [&] {
            return app.message_dialog({title, "Text", DialogLevel::Warning, c.buttons}).get();
        });
        GtkWidget* dialog = nullptr;
        // The dialog appears only once the main loop, turned here, runs the request carried from
        // the worker.
        ASSERT_TRUE(spin_until([&] { return (dialog = find_toplevel(title)) != nullptr; }));
        if (c.response == -1)
            gtk_widget_destroy(dialog);
        else
            gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        ASSERT_TRUE(spin_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(answer.get(), c.answer) << title;
    }
}

TEST_F(ShellTest, TheMessageBoxHoldsItsCallerUntilClosed) {
    DesktopApp& app = *shell().app;
    // The box runs a nested main loop on this thread; a timer inside that loop answers it.
    struct Answerer {
        std::future<void>* closed = nullptr;
        bool caller_was_waiting = false;
    } answerer;
    // The worker calls message_box, so this thread stays free to run the loop the box needs.
    auto closed = std::async(std::launch::async, [&] { app.message_box("Text", "Box Caption"); });
    answerer.closed = &closed;
    // Polls every 20 ms until the box is shown, then answers it once and removes itself.
    const guint timer = g_timeout_add(
        20,
        [](gpointer user) -> gboolean {
            auto* a = static_cast<Answerer*>(user);
            GtkWidget* box = find_toplevel("Box Caption");
            if (!box)
                return G_SOURCE_CONTINUE;
            // Still waiting when the box is answered proves message_box held its caller while the
            // box was open.
            a->caller_was_waiting = a->closed->wait_for(0s) == std::future_status::timeout;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            return G_SOURCE_REMOVE;
        },
        &answerer);
    EXPECT_TRUE(spin_until([&] { return closed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(answerer.caller_was_waiting);
    // The timer is removed only if the box never closed, since it may still be polling; it must
    // not fire later and touch the answerer after this test ends.
    if (closed.wait_for(0s) != std::future_status::ready)
        g_source_remove(timer);
}

TEST_F(ShellTest, NotificationsReachTheServiceWithoutWaitingForIt) {
    DesktopApp& app = *shell().app;
    // The service records the sender as "app=" with the product name, or with nothing when the
    // config has none.
    const std::string sender = "app=" + AppConfig{}.product_name.value_or("");
    {
        NotificationService service(shell().session->bus_address(),
                                    NotificationService::Mode::Answers);
        // From a worker thread, as the pipe server's threads notify, and on the main thread.
        auto shown = std::async(std::launch::async, [&] { return app.notify({"id", "T", "B"}); });
        // Waiting five seconds with the worker's future proves notify did not wait for the main
        // thread, which is not turning its loop here.
        ASSERT_EQ(shown.wait_for(5s), std::future_status::ready) << "a notification waited";
        EXPECT_TRUE(shown.get());
        EXPECT_TRUE(app.notify({"id", "Second", ""}));
        // Both notifications arrive in order, the second with an empty body.
        EXPECT_EQ(service.wait_for(2, 10s), (std::vector<std::string>{
                                                sender + " title=T body=B",
                                                sender + " title=Second body=",
                                            }));
    }
    // A service that never answers holds neither the caller nor the main loop.
    NotificationService silent(shell().session->bus_address(), NotificationService::Mode::Silent);
    // Each of three notifications to a service that never answers must return within 2 s and
    // report success.
    for (int i = 0; i < 3; ++i) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(app.notify({"id", "Held", "x"}));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    }
    // All three still reached the service, so not waiting for an answer dropped none of them.
    EXPECT_EQ(silent.wait_for(3, 10s).size(), 3U);
}

}  // namespace
}  // namespace tarnmenu::desktop::testing
