// Invoke while the tray program holds the action's Yes/No dialog open: the file manager gets
// its thread back within the bound, the action still runs once the dialog is answered, and the
// next command object is answered as usual. The tray program's back end runs in this process on
// the real pipe, against the FUSE file server mapped as X:.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>

#include "class_factory.hpp"
#include "clientipc.hpp"
#include "context_menu.hpp"
#include "handler.hpp"
#include "recording_app.hpp"
#include "server_counts.hpp"
#include "shell_items.hpp"
#include "testkit/testkit.hpp"
#include "tray_watch.hpp"
#include "wait_bounds.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The single action carries a YesNoDialog ui_action, so the tray back end asks before it sends
// RunAction to the server.
constexpr const char* kScenario = R"({
  "api_info": {"result": {
    "server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield Archive",
    "menu_desc": "Archive server",
    "actions": [
      {"name": "Ask", "description": "Asks first", "flags": ["FILES"],
       "ui_action": {"action": "YesNoDialog", "title": "Confirm", "text": "Run it?",
                     "message_level": "Warn"}}
    ]}},
  "actions": {
    "Ask": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false}}
  }
})";

class InvokeDialogTest : public ::testing::Test {
  protected:
    // Forgets any stall TrayWatch recorded in an earlier test, which would otherwise refuse
    // requests here. The answerer reports the dialog as shown, then blocks until release and
    // answers yes. The IPC server runs in this process, and setup waits up to 10 s for it to
    // listen.
    void SetUp() override {
        TARN_SKIP_WITHOUT_FUSE();
        TrayWatch::process().forget();
        server_.emplace(kScenario);
        std::filesystem::create_directories(server_->source() / "Docs");
        std::ofstream(server_->source() / "Docs" / "a.txt") << "text";
        drives_.add('x', server_->mount_point());

        app_ = std::make_shared<tarnmenu::testing::RecordingApp>();
        app_->set_answerer([this](const tarnmenu::MessageDialog&) {
            dialog_shown_.set_value();
            dialog_released_.wait();
            return true;
        });
        auto drives =
            std::make_shared<tarnmenu::SharedDriveStatus>(tarnmenu::DriveStatusCache(api_cache_));
        ASSERT_TRUE(tray_.start(app_, drives, api_cache_).has_value());
        auto listening = tray_.listening();
        ASSERT_EQ(listening.wait_for(10s), std::future_status::ready);
        ASSERT_TRUE(listening.get().has_value());
        started_ = true;
    }
    // started_ is false when SetUp skipped or failed before the server listened. The dialog is
    // released before stop so the answerer is not left waiting on dialog_released_.
    void TearDown() override {
        if (!started_)
            return;
        release_dialog();
        EXPECT_TRUE(tray_.stop().has_value());
        EXPECT_EQ(tray_.finished().wait_for(10s), std::future_status::ready);
        TrayWatch::process().forget();
    }

    // Sets the promise at most once, since a second set_value on a std::promise throws.
    void release_dialog() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

    // Scans the server's request log every 20 ms until the deadline. The do-while means a 0 ms
    // bound still checks once.
    bool run_action_reached_server(std::chrono::milliseconds within) const {
        const auto until = Clock::now() + within;
        do {
            for (const auto& line : server_->request_lines()) {
                if (line.find("\"type\":\"RunAction\"") != std::string::npos &&
                    line.find("\"action\":\"Ask\"") != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < until);
        return false;
    }

    testkit::RuntimeDir runtime_;
    testkit::DriveMap drives_;
    std::optional<testkit::FileServer> server_;
    // Read through the drive map when the handler asks.
    shellhost::Selection items_{shellhost::items_on_drives({"X:\\Docs\\a.txt"})};
    std::promise<void> dialog_shown_;
    std::promise<void> release_;
    // A shared_future, so the answerer can wait on it from the tray's thread.
    std::shared_future<void> dialog_released_ = release_.get_future().share();
    bool released_ = false;
    std::shared_ptr<tarnmenu::testing::RecordingApp> app_;
    tarnmenu::ApiFileCache api_cache_;
    tarnmenu::IpcServer tray_;
    bool started_ = false;
};

// Invoke hands the file manager its thread back within kTriggerWait plus a second, while the
// dialog is still open and before RunAction reaches the server. A second menu opened meanwhile is
// still enabled.
TEST_F(InvokeDialogTest, InvokeReturnsWhileTheDialogIsOpenAndTheActionStillRuns) {
    auto shown = dialog_shown_.get_future();
    {
        auto menu = shellhost::ContextMenu::open(&get_class_object, &items_);
        ASSERT_TRUE(menu) << menu.error();
        ASSERT_EQ(menu->command().state, com::ecs_enabled);

        const auto start = Clock::now();
        const auto invoked = menu->invoke("Ask", &items_);
        const auto took = Clock::now() - start;
        ASSERT_TRUE(invoked);
        EXPECT_EQ(*invoked, com::s_ok);
        EXPECT_LT(took, kTriggerWait + 1s);
        EXPECT_EQ(shown.wait_for(10s), std::future_status::ready) << "the dialog opened";
        EXPECT_FALSE(run_action_reached_server(0ms)) << "not before the answer";

        // Another right-click while the dialog is open is answered as usual.
        auto again = shellhost::ContextMenu::open(&get_class_object, &items_);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->command().state, com::ecs_enabled);
    }

    release_dialog();
    // Once the dialog is answered yes, RunAction arrives. The next menu then loads as usual with
    // the server's menu name and its one action.
    EXPECT_TRUE(run_action_reached_server(10s));

    auto next = shellhost::ContextMenu::open(&get_class_object, &items_);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->command().state, com::ecs_enabled);
    EXPECT_EQ(next->command().title, "Tarnfield Archive");
    ASSERT_EQ(next->sub_commands().size(), 1u);
    EXPECT_EQ(next->sub_commands()[0].title, "Ask");
}

}  // namespace
}  // namespace tarnshell::testing
