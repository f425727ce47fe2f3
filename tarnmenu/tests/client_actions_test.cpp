/*
 * Tests run_client_action, show_client_ui_action and notify_paths_updated by capturing their
 * effects in two logs. A ShellRecorder, installed as the platform's launch and change observers,
 * logs shell launches and change notices. A RecordingApp logs each application-handle call
 * (dialog, notification, window) as a line of text. Each case compares both logs with expected
 * lines, so a follow-up is checked both by what it did and by where it went. Several tests also
 * pin down ordering: a notification comes before its shell notice, a UI action returns without
 * waiting for its answer, and a blocking dialog on the event-loop thread ends the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>

#include "client_actions.hpp"
#include "edition.hpp"
#include "platform/shell.hpp"
#include "recording_app.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

using api::ClientActionType;
using testing::RecordingApp;
using Texts = std::vector<std::string>;

// Records what reached the shell layer: launches and change notices, as text lines.
class ShellRecorder {
  public:
    // Both callbacks capture this, so the destructor resets them to nullptr before the recorder
    // goes away. Tests build a fresh recorder per case so one case never sees another's lines.
    ShellRecorder() {
        platform::set_launch_observer([this](const platform::ShellLaunch& plan) {
            // The mutex guards lines_ against an observer call arriving while lines() is copying
            // it.
            std::lock_guard lock(mutex_);
            // The brackets make empty fields visible: a URL launch with no parameters and no
            // directory reads "launch open [url] [] []".
            lines_.push_back("launch " + plan.verb + " [" + plan.file + "] [" + plan.parameters +
                             "] [" + plan.directory + "]");
        });
        platform::set_change_observer([this](platform::ChangeKind kind, const std::string& path) {
            std::lock_guard lock(mutex_);
            // A change notice becomes "<kind name> <path>", for example "UPDATEITEM X:\a.txt".
            lines_.push_back(std::string(platform::change_kind_name(kind)) + " " + path);
        });
    }
    ~ShellRecorder() {
        platform::set_launch_observer(nullptr);
        platform::set_change_observer(nullptr);
    }
    // Returns a copy taken under the lock, so callers compare it without holding the mutex.
    Texts lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    Texts lines_;
};

// Turns every recorded call into its describe() text, in call order, so a test can compare the
// whole sequence at once.
Texts describe_all(const RecordingApp& app) {
    Texts out;
    for (const auto& call : app.calls())
        out.push_back(testing::describe(call));
    return out;
}

// Each row gives a client action kind and its parameters, plus the expected shell lines and app
// calls. OpenUrl uses only the first parameter; "more" is ignored. A missing list, an empty list
// or an empty first string all give the same error dialog. OpenApplication reads verb, file and
// optional arguments. The verb is matched regardless of case ("RUNAS" gives runas). A file
// starting with a backslash is joined to the root "X:\". An unknown or missing verb gives an error
// dialog titled with the file. UpdatedPaths notifies only its first path, and NewPaths skips
// "b.txt", which has no leading backslash.
TEST(RunClientAction, FollowUpsByKind) {
    using P = std::optional<Texts>;
    struct Case {
        const char* name;
        ClientActionType kind;
        P parameters;
        Texts shell;  // launches and change notices
        Texts app;    // application-handle calls
    };
    const std::string missing_url =
        R"(dialog title="File Explorer Menu for Tarnfield" text="Server-side action did not )"
        R"(return a URL" level=error buttons=ok)";
    const Case cases[] = {
        {"no action", ClientActionType::NoAction, Texts{"x"}, {}, {}},
        {"url",
         ClientActionType::OpenUrl,
         Texts{"https://example.com/?q=a b", "more"},
         {"launch open [https://example.com/?q=a b] [] []"},
         {}},
        {"url missing", ClientActionType::OpenUrl, std::nullopt, {}, {missing_url}},
        {"url list empty", ClientActionType::OpenUrl, Texts{}, {}, {missing_url}},
        {"url empty", ClientActionType::OpenUrl, Texts{""}, {}, {missing_url}},
        {"app on drive",
         ClientActionType::OpenApplication,
         Texts{"open", "\\Tools\\report.exe"},
         {"launch open [X:\\Tools\\report.exe] [] []"},
         {}},
        {"app runas",
         ClientActionType::OpenApplication,
         Texts{"RUNAS", "notepad.exe", "notes.txt"},
         {"launch runas [notepad.exe] [notes.txt] []"},
         {}},
        {"app empty args",
         ClientActionType::OpenApplication,
         Texts{"edit", "a.txt", ""},
         {"launch edit [a.txt] [] []"},
         {}},
        {"app bad verb",
         ClientActionType::OpenApplication,
         Texts{"launch", "tool.exe"},
         {},
         {R"(dialog title="tool.exe" text="Invalid operation type received from server-side )"
          R"x(action (launch)" level=error buttons=ok)x"}},
        {"app no parameters",
         ClientActionType::OpenApplication,
         std::nullopt,
         {},
         {R"(dialog title="" text="Invalid operation type received from server-side )"
          R"x(action ()" level=error buttons=ok)x"}},
        {"updated first only",
         ClientActionType::UpdatedPaths,
         Texts{"\\a.txt", "\\b.txt"},
         {"UPDATEITEM X:\\a.txt"},
         {}},
        {"updated relative",
         ClientActionType::UpdatedPaths,
         Texts{"Docs\\a.txt"},
         {"UPDATEITEM X:\\Docs\\a.txt"},
         {}},
        {"updated none", ClientActionType::UpdatedPaths, Texts{}, {}, {}},
        {"new",
         ClientActionType::NewPaths,
         Texts{"\\a.txt", "b.txt", "\\c\\d"},
         {"CREATE X:\\a.txt", "CREATE X:\\c\\d"},
         {}},
        {"deleted",
         ClientActionType::DeletedPaths,
         Texts{"\\gone.txt"},
         {"DELETE X:\\gone.txt"},
         {}},
        {"deleted none", ClientActionType::DeletedPaths, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRecorder shell;
        RecordingApp app;
        // No UI action and no notification are passed, so only the client action itself can
        // produce lines; "X:\" is the drive root used to make paths absolute.
        run_client_action(c.kind, c.parameters, std::nullopt, std::nullopt, app, "X:\\");
        EXPECT_EQ(shell.lines(), c.shell);
        EXPECT_EQ(describe_all(app), c.app);
    }
}

// Notifications are set to fail, yet both calls go on to the client action, so a failed
// notification is dropped, not reported. The first call's empty title falls back to the product
// name. The listener notes the shell line count at each app call: 0 at the first notify and 1 at
// the second. This shows each notification precedes its own action's notice.
TEST(RunClientAction, NotificationComesFirstWithProductNameFallback) {
    ShellRecorder shell;
    RecordingApp app;
    app.set_notifications_fail(true);  // a failure is dropped
    std::vector<std::size_t> shell_lines_at_notify;
    app.set_listener(
        [&](const testing::AppCall&) { shell_lines_at_notify.push_back(shell.lines().size()); });
    run_client_action(ClientActionType::NewPaths, Texts{"\\a"}, std::nullopt,
                      api::NotificationAction{"", "Done"}, app, "X:\\");
    run_client_action(ClientActionType::NoAction, std::nullopt, std::nullopt,
                      api::NotificationAction{"Title", "Body"}, app, "X:\\");
    const std::string id = app_user_model_id();
    EXPECT_EQ(
        describe_all(app),
        (Texts{"notify id=\"" + id + "\" title=\"File Explorer Menu for Tarnfield\" body=\"Done\"",
               "notify id=\"" + id + "\" title=\"Title\" body=\"Body\""}));
    EXPECT_EQ(shell.lines(), Texts{"CREATE X:\\a"});
    // Each notification came before its client action's notice.
    EXPECT_EQ(shell_lines_at_notify, (std::vector<std::size_t>{0, 1}));
}

// With no product name configured, the empty notification title stays empty. The missing-URL error
// dialog then uses "Larkspire Drive" as its title. The notification is recorded before the dialog.
TEST(RunClientAction, WithoutProductName) {
    RecordingApp app;
    app.set_config(AppConfig{std::nullopt, "1.0.0", "d"});
    run_client_action(ClientActionType::OpenUrl, std::nullopt, std::nullopt,
                      api::NotificationAction{"", "x"}, app, "X:\\");
    const auto calls = describe_all(app);
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_NE(calls[0].find("title=\"\" body=\"x\""), std::string::npos);
    EXPECT_NE(calls[1].find("dialog title=\"Larkspire Drive\""), std::string::npos);
}

// The answerer blocks on a shared future until release.set_value(), so run_client_action would
// hang here if it waited for the dialog's answer. Setting the value afterwards lets the blocked
// answer return.
TEST(RunClientAction, UiActionIsNotWaitedFor) {
    RecordingApp app;
    std::promise<void> release;
    auto released = release.get_future().share();
    app.set_answerer([released](const MessageDialog&) {
        released.wait();
        return true;
    });
    // Returns although the dialog stays open.
    run_client_action(
        ClientActionType::UiAction, std::nullopt,
        api::ClientUIAction{api::UIAction::OkCancelDialog, "", "Read me", api::MessageLevel::Warn},
        std::nullopt, app, "X:\\");
    EXPECT_EQ(describe_all(app),
              Texts{R"(dialog title="" text="Read me" level=warning buttons=ok_cancel)"});
    release.set_value();

    RecordingApp checkin_app;
    // State left over from an earlier check-in. A CheckInDialog with no selected paths replaces it
    // with an empty ActionState, then creates and shows the window, giving two calls.
    checkin_app.stored_action_state().replace(ActionState{"Old", {}});
    run_client_action(
        ClientActionType::UiAction, std::nullopt,
        api::ClientUIAction{api::UIAction::CheckInDialog, "", "", api::MessageLevel::Info},
        std::nullopt, checkin_app, "X:\\");
    EXPECT_EQ(checkin_app.stored_action_state().get(), ActionState{});
    EXPECT_EQ(describe_all(checkin_app).size(), 2U);  // window created and shown
}

// The scripted answer is returned unchanged for each dialog kind. An empty action title falls back
// to the caller's title "Sync", and MessageLevel::Warn is rendered as "warning". With no UI action
// at all, the result is true and no dialog is shown. An action with its own title ("Own") keeps
// it.
TEST(ShowClientUiAction, DialogAnswersDecide) {
    struct Case {
        api::UIAction action;
        api::MessageLevel level;
        bool answer;
        std::string call;
    };
    const Case cases[] = {
        {api::UIAction::YesNoDialog, api::MessageLevel::Info, true,
         R"(dialog title="Sync" text="Go?" level=info buttons=yes_no)"},
        {api::UIAction::YesNoDialog, api::MessageLevel::Info, false,
         R"(dialog title="Sync" text="Go?" level=info buttons=yes_no)"},
        {api::UIAction::OkCancelDialog, api::MessageLevel::Error, false,
         R"(dialog title="Sync" text="Go?" level=error buttons=ok_cancel)"},
        {api::UIAction::MessageDialog, api::MessageLevel::Warn, true,
         R"(dialog title="Sync" text="Go?" level=warning buttons=ok)"},
    };
    for (const auto& c : cases) {
        RecordingApp app;
        app.script_answers({c.answer});
        EXPECT_EQ(show_client_ui_action(api::ClientUIAction{c.action, "", "Go?", c.level}, "Sync",
                                        app, {"X:\\a"}),
                  c.answer);
        EXPECT_EQ(describe_all(app), Texts{c.call});
    }
    RecordingApp app;
    EXPECT_TRUE(show_client_ui_action(std::nullopt, "Sync", app, {"X:\\a"}));
    app.script_answers({true});
    EXPECT_TRUE(show_client_ui_action(
        api::ClientUIAction{api::UIAction::MessageDialog, "Own", "t", api::MessageLevel::Info},
        "Sync", app, {}));
    EXPECT_EQ(describe_all(app).back(), R"(dialog title="Own" text="t" level=info buttons=ok)");
}

// X:\c exists on the mapped folder, so "X:\c\" becomes a directory row. Its trailing backslash is
// dropped, giving name "c" under "X:\". "X:\a\b.txt" becomes file "b.txt" under "X:\a\". Every row
// starts marked. The call returns false, and the window is created (created=1) and shown.
TEST(ShowClientUiAction, CheckInStoresRowsAndOpensWindow) {
    testkit::TempDir dir;
    std::filesystem::create_directories(dir.path() / "c");
    testkit::DriveMap drives;
    drives.add('x', dir.path());
    RecordingApp app;
    const api::ClientUIAction checkin{api::UIAction::CheckInDialog, "", "",
                                      api::MessageLevel::Info};
    EXPECT_FALSE(show_client_ui_action(checkin, "Check In", app, {"X:\\a\\b.txt", "X:\\c\\"}));
    EXPECT_EQ(app.stored_action_state().get(),
              (ActionState{"Check In",
                           {FileDetail{"b.txt", "X:\\a\\", false, true},
                            FileDetail{"c", "X:\\", true, true}}}));
    EXPECT_EQ(describe_all(app),
              (Texts{R"(create_window label="checkin" route="/checkin" title="Check In Files" )"
                     R"(size=650x640 on_top=1 focused=1 clipboard=0 created=1)",
                     R"(show_window label="checkin")"}));

    // A second one while the window is open replaces the pending check-in only.
    app.clear_calls();
    auto titled = checkin;
    titled.title = "Sign In";
    EXPECT_FALSE(show_client_ui_action(titled, "Other", app, {"X:\\"}));
    EXPECT_EQ(app.stored_action_state().get(), (ActionState{"Other", {}}));
    EXPECT_EQ(describe_all(app),
              Texts{R"(create_window label="checkin" route="/checkin" title="Sign In" )"
                    R"(size=650x640 on_top=1 focused=1 clipboard=0 created=0)"});
}

// mark_event_loop_thread makes the app treat the test thread as its event loop. A yes/no dialog
// requested there must end the process with a message containing "event loop", not block.
TEST(ShowClientUiActionDeathTest, OnTheEventLoopsThreadTheProcessEnds) {
    // That thread would wait for a dialog whose answer only it can deliver.
    const api::ClientUIAction ask{api::UIAction::YesNoDialog, "", "Go?", api::MessageLevel::Info};
    EXPECT_DEATH(
        {
            RecordingApp app;
            app.mark_event_loop_thread();
            show_client_ui_action(ask, "Sync", app, {"X:\\a"});
        },
        "event loop");
}

// Each path gets its own UPDATEITEM notice in the order given. An empty list produces nothing.
TEST(NotifyPathsUpdated, EveryPathInOrder) {
    ShellRecorder shell;
    notify_paths_updated({"X:\\b", "X:\\a"});
    notify_paths_updated({});
    EXPECT_EQ(shell.lines(), (Texts{"UPDATEITEM X:\\b", "UPDATEITEM X:\\a"}));
}

}  // namespace
}  // namespace tarnmenu
