// The lock rules of the pipe server: the drive state is asked only after the API file cache's
// lock is released, and no cache lock is held while a dialog waits or a client action runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server_fixture.hpp"

namespace tarnmenu::testing {
namespace {

// X: is remounted (another share on the letter, a new volume serial number), so the drive state
// asked for GetActionList checks X: again, and that check takes the API file cache's lock
// itself. Asked while the request still held that lock, the connection thread would wait for
// itself: no reply comes, and the exchange fails after its bound of 10 s.
TEST_F(PipeServerTest, GetActionListAfterTheDriveWasRemounted) {
    const std::uint32_t before = drives_->lock_shared()->drives().at("X:\\").volume_serial;
    testkit::FileServer remounted(api_scenario());
    drive_map_->add('x', remounted.mount_point());
    ASSERT_NE(volume_serial_number("X:\\"), before);

    auto connection = connect();
    const auto reply = exchange(connection, ipc::GetActionList{"X:\\Docs\\a.txt"});
    ASSERT_TRUE(reply.has_value())
        << "GetActionList got no reply (a lock held twice?): " << reply.error().debug();
    ASSERT_TRUE(std::holds_alternative<ipc::ReturnActionList>(*reply))
        << ipc::diagnostic_text(*reply);
    EXPECT_EQ(std::get<ipc::ReturnActionList>(*reply).menu_config.menu, "Tarnfield Files");
    const auto locked = drives_->lock_shared();
    const DriveStatus& record = locked->drives().at("X:\\");
    EXPECT_EQ(record.state, DriveState::ApiDrive);
    EXPECT_EQ(record.volume_serial, volume_serial_number("X:\\"));
}

// Every step below is checked by the recording handle (the fixture fails the test on a lock
// held during one of them); this test makes sure that each kind of step was reached.
TEST_F(PipeServerTest, NoCacheLockWhileADialogWaitsOrAClientActionRuns) {
    struct Case {
        const char* action;
        std::size_t checks;  // dialogs, notifications, windows, launches, change notices
    };
    const Case cases[] = {
        {"Ask", 2},      // the Yes/No dialog waited for, then the new path
        {"Ui", 1},       // a message dialog as the client action
        {"Url", 1},      // a launch
        {"App", 1},      // a launch
        {"Deleted", 2},  // a notification, then a deleted path
        {"Archive", 2},  // the selection refreshed
        {"CheckIn", 2},  // the Check In window created and shown
    };
    app_->script_answers({true});
    auto connection = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto before = app_->lock_checks();
        const auto reply =
            exchange(connection, ipc::TriggerAction{c.action, {"X:\\a.txt", "X:\\b.txt"}});
        ASSERT_TRUE(reply.has_value()) << reply.error().debug();
        EXPECT_EQ(*reply, ipc::IpcMessage(ipc::TriggerAcknowledge{c.action}));
        EXPECT_EQ(app_->lock_checks() - before, c.checks);
    }
    EXPECT_EQ(app_->lock_faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnmenu::testing
