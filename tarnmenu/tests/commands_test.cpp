// The page commands against the real file server (FUSE, mapped as X:) and a plain folder (C:),
// with the recording application handle.
#include "commands.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <future>

#include "page_json.hpp"
#include "server_fixture.hpp"

namespace tarnmenu::testing {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// The canned replies of the FUSE file server. api_info advertises one CheckIn action with a
// check-in dialog, and "actions" maps each RunAction name to its reply. In the tests below,
// lower-case "ok" and "updatedpaths" still produce follow-ups. Status Warn, the unknown client
// action FROBNICATE and the error reply "File is locked" produce none.
std::string scenario() {
    return R"({
  "api_info": {"result": {
    "server_version": "3.0",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield Files",
    "menu_desc": "Files of the X share",
    "menu_icon": {"icon_type": "App", "icon_index": 3},
    "actions": [
      {"name": "CheckIn", "description": "Check in", "flags": ["FILES"],
       "ui_action": {"action": "CheckInDialog", "title": "", "text": "",
                     "message_level": "Info"}}
    ]}},
  "actions": {
    "CheckIn": {"result": {"status": "ok", "client_action": "updatedpaths",
                           "parameters": ["\\docs\\a.txt"], "refresh_original": true}},
    "Quiet": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false}},
    "Warn": {"result": {"status": "Warn", "client_action": "UPDATEDPATHS",
                        "parameters": ["\\a"], "refresh_original": true}},
    "Odd": {"result": {"status": "OK", "client_action": "FROBNICATE", "refresh_original": true}},
    "Fails": {"error": "File is locked"},
    "Notify": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false,
                          "notify_action": {"title": "Done", "text": "Checked in"}}}
  }
})";
}

// Maps a plain temp folder as C: and the file server as X:, and wraps the recording app in a
// ShellLog. All commands run through invoke_handler with the shared CommandStates.
class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARN_SKIP_WITHOUT_FUSE();
        server_.emplace(scenario());
        drive_map_.emplace();
        drive_map_->add('c', local_.path());
        drive_map_->add('x', server_->mount_point());
        shell_.emplace(&app_);
        // Built only after both drives are mapped, because constructing DriveStatusCache scans the
        // drives and loads X:'s API file into api_cache_, which watch_locks then relies on.
        drives_ = std::make_shared<SharedDriveStatus>(DriveStatusCache(api_cache_));
        states_.emplace(CommandStates{app_.stored_action_state(), api_cache_, *drives_});
        // No cache lock may be held while the application is called (a message box, a
        // notification, a window) or a client action's step runs.
        app_.watch_locks(api_cache_, drives_, "X:\\");  // cached by the scan above
    }

    // server_ is empty when SetUp skipped for lack of FUSE, and then no lock checks ran.
    void TearDown() override {
        if (server_) {
            EXPECT_EQ(app_.lock_faults(), Texts{});
        }
    }

    // Defaults to the "checkin" window label, which checkin and cancel_checkout close as their
    // first step (kClosed).
    CommandResult invoke(std::string_view name, std::string_view args,
                         std::string_view window = "checkin") {
        return invoke_handler(name, args, window, app_, *states_);
    }

    Texts app_calls() const {
        Texts out;
        for (const auto& call : app_.calls())
            out.push_back(describe(call));
        return out;
    }

    // The RunAction requests the server has received so far, as JSON text, oldest first.
    Texts run_requests() const { return testing::run_requests(*server_); }

    testkit::TempDir local_;
    std::optional<testkit::FileServer> server_;
    std::optional<testkit::DriveMap> drive_map_;
    std::optional<ShellLog> shell_;
    RecordingApp app_;
    ApiFileCache api_cache_;
    DriveStatusHandle drives_;
    std::optional<CommandStates> states_;
};

const char* const kClosed = R"(close_window label="checkin")";

// Rejections come back as error text and never run the command. Names are matched exactly, so
// "CheckIn" and "" are unknown. Missing keys and wrong types are reported per key with the
// expected type, and malformed JSON reports the parser's message with its offset. The checks after
// the loop show that no window was closed and nothing reached the server.
TEST_F(CommandsTest, RejectsUnknownNamesAndBadArguments) {
    struct Case {
        const char* name;
        const char* args;
        const char* rejection;
    };
    const Case cases[] = {
        {"CheckIn", "{}", "command CheckIn not found"},
        {"", "{}", "command  not found"},
        {"plugin:log|log", R"({"level":3,"message":"m"})", "command plugin:log|log not found"},
        {"checkin", R"({"action":"CheckIn","paths":["X:\\a.txt"]})",
         "invalid args `comment` for command `checkin`: command checkin missing required key "
         "comment"},
        {"checkin", R"({"action":5,"comment":"c","paths":[]})",
         "invalid args `action` for command `checkin`: invalid type: integer `5`, expected a "
         "string"},
        {"checkin", R"({"action":"CheckIn","comment":"c","paths":"X:\\a.txt"})",
         R"(invalid args `paths` for command `checkin`: invalid type: string "X:\a.txt", )"
         "expected a sequence"},
        {"checkin", R"({"action":"CheckIn","comment":"c","paths":["X:\\a.txt",1.5]})",
         "invalid args `paths` for command `checkin`: invalid type: floating point `1.5`, "
         "expected a string"},
        {"checkin", R"({"action":"CheckIn","comment":null,"paths":[]})",
         "invalid args `comment` for command `checkin`: invalid type: null, expected a string"},
        {"cancel_checkout", R"({"paths":["X:\\a.txt"]})",
         "invalid args `action` for command `cancel_checkout`: command cancel_checkout missing "
         "required key action"},
        {"cancel_checkout", R"({"action":"CheckIn","paths":{"a":1}})",
         "invalid args `paths` for command `cancel_checkout`: invalid type: map, expected a "
         "sequence"},
        {"get_filtered_file_list", "{}",
         "invalid args `filter` for command `get_filtered_file_list`: command "
         "get_filtered_file_list missing required key filter"},
        {"get_filtered_file_list", R"({"filter":true})",
         "invalid args `filter` for command `get_filtered_file_list`: invalid type: boolean "
         "`true`, expected a string"},
        {"checkin", R"({"action":"CheckIn")",
         "invalid args for command `checkin`: Missing a comma or '}' after an object member. "
         "(offset 19)"},
    };
    for (const auto& c : cases) {
        const auto result = invoke(c.name, c.args);
        ASSERT_FALSE(result.has_value()) << c.name << " " << c.args;
        EXPECT_EQ(result.error(), c.rejection);
    }
    EXPECT_TRUE(app_calls().empty()) << "a rejected command closed its window";
    EXPECT_TRUE(run_requests().empty());
}

// With no stored state, get_action_state answers an empty name and list. get_action_state is also
// given non-JSON text, which it accepts because it takes no arguments. get_filtered_file_list
// ignores the unknown key "extra". None of these reading commands touches the app. close_window
// closes the window named by the invoking label ("about") and answers "null".
TEST_F(CommandsTest, ReadingCommands) {
    EXPECT_EQ(invoke("get_action_state", "{}"), R"({"action_name":"","list":[]})");
    app_.stored_action_state().replace(
        ActionState{"CheckIn", {FileDetail{"a.txt", "X:\\", false, true}}});
    struct Case {
        const char* name;
        const char* args;
        const char* answer;
    };
    const Case cases[] = {
        {"get_action_state", "{}",
         R"({"action_name":"CheckIn","list":[{"name":"a.txt","path":"X:\\","is_dir":false,)"
         R"("is_marked":true}]})"},
        {"get_action_state", "not even JSON", nullptr},  // takes no arguments: not read
        {"get_filtered_file_list", R"({"filter":"*.txt","extra":1})", "[]"},
        {"get_app_branding", "{}", R"("Tarnfield")"},
        {"get_app_details", "{}",
         R"(["File Explorer Menu for Tarnfield","1.0.0","Tarnfield Explorer context menu"])"},
    };
    for (const auto& c : cases) {
        const auto result = invoke(c.name, c.args);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
        if (c.answer != nullptr) {
            EXPECT_EQ(*result, c.answer) << c.name;
        }
    }
    EXPECT_TRUE(app_calls().empty());
    EXPECT_EQ(invoke("close_window", "{}", "about"), "null");
    EXPECT_EQ(app_calls(), Texts{R"(close_window label="about")"});
}

// Every case sends exactly one RunAction request. Its paths are made relative by dropping "X:",
// and its parameters are ["checkin", comment] or ["cancel"]. For CheckIn, the reply's updatedpaths
// notice for "\docs\a.txt" comes first, then refresh_original refreshes each selected path. That
// is why "X:\docs\a.txt" appears twice in the first case. Warn, Odd and Fails add no shell lines
// and, like the others, show no message.
TEST_F(CommandsTest, CheckInAndCancelSendTheirParametersAndRunTheFollowUp) {
    struct Case {
        const char* name;
        const char* args;
        const char* request;
        Texts shell;
    };
    const Case cases[] = {
        {"checkin",
         R"({"action":"CheckIn","comment":"Fixed a typo","paths":["X:\\docs\\a.txt","X:\\b.txt"]})",
         R"({"type":"RunAction","action":"CheckIn","relative_paths":["\\docs\\a.txt","\\b.txt"],)"
         R"("parameters":["checkin","Fixed a typo"]})",
         // the client action's notice first, then the refresh of every selected path
         {"UPDATEITEM X:\\docs\\a.txt", "UPDATEITEM X:\\docs\\a.txt", "UPDATEITEM X:\\b.txt"}},
        {"checkin",
         R"({"paths":["X:\\b.txt"],"comment":"","action":"CheckIn"})",
         R"({"type":"RunAction","action":"CheckIn","relative_paths":["\\b.txt"],)"
         R"("parameters":["checkin",""]})",
         {"UPDATEITEM X:\\docs\\a.txt", "UPDATEITEM X:\\b.txt"}},
        {"cancel_checkout",
         R"({"action":"CheckIn","paths":["X:\\b.txt"]})",
         R"({"type":"RunAction","action":"CheckIn","relative_paths":["\\b.txt"],)"
         R"("parameters":["cancel"]})",
         {"UPDATEITEM X:\\docs\\a.txt", "UPDATEITEM X:\\b.txt"}},
        {"checkin",
         R"({"action":"Warn","comment":"c","paths":["X:\\b.txt"]})",
         R"({"type":"RunAction","action":"Warn","relative_paths":["\\b.txt"],)"
         R"("parameters":["checkin","c"]})",
         {}},
        {"checkin",
         R"({"action":"Odd","comment":"c","paths":["X:\\b.txt"]})",
         R"({"type":"RunAction","action":"Odd","relative_paths":["\\b.txt"],)"
         R"("parameters":["checkin","c"]})",
         {}},
        {"cancel_checkout",
         R"({"action":"Fails","paths":["X:\\b.txt"]})",
         R"({"type":"RunAction","action":"Fails","relative_paths":["\\b.txt"],)"
         R"("parameters":["cancel"]})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        shell_->clear();
        app_.clear_calls();
        const auto before = run_requests().size();
        EXPECT_EQ(invoke(c.name, c.args), "null");
        const Texts sent = run_requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), c.request);
        EXPECT_EQ(shell_->lines(), c.shell);
        EXPECT_EQ(app_calls(), Texts{kClosed});  // closed first, no message
    }
    app_.clear_calls();
    // The Notify reply's notification is shown after the window closes, under the app's user model
    // id.
    EXPECT_EQ(invoke("checkin", R"({"action":"Notify","comment":"","paths":["X:\\b.txt"]})"),
              "null");
    EXPECT_EQ(app_calls(),
              (Texts{kClosed, R"(notify id="ExplorerMenuForTarnfield_w5hr3kq9ptn2c!)"
                              R"(ExplorerMenuForTarnfield" title="Done" body="Checked in")"}));
    // Shows that watch_locks actually checked lock state at least once during these app calls.
    EXPECT_GT(app_.lock_checks(), 0U);
}

// Each argument set is dropped before any request is sent. The cases are an empty list, paths on
// two drives, a bare "X:", "x:" mixed with "X:", a drive with no file server, and a path that is
// no drive root. The window still closes and the answer is still "null".
TEST_F(CommandsTest, CheckInThatSendsNothing) {
    const char* const cases[] = {
        R"({"action":"CheckIn","comment":"c","paths":[]})",
        R"({"action":"CheckIn","comment":"c","paths":["X:\\a.txt","C:\\b.txt"]})",
        R"({"action":"CheckIn","comment":"c","paths":["X:"]})",
        R"({"action":"CheckIn","comment":"c","paths":["X:\\a.txt","x:\\b.txt"]})",
        R"({"action":"CheckIn","comment":"c","paths":["C:\\a.txt"]})",      // no file server there
        R"({"action":"CheckIn","comment":"c","paths":["/./etc/passwd"]})",  // not a drive root
    };
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        app_.clear_calls();
        EXPECT_EQ(invoke("checkin", args), "null");
        EXPECT_EQ(app_calls(), Texts{kClosed});
    }
    EXPECT_TRUE(run_requests().empty());
    EXPECT_TRUE(shell_->lines().empty());
}

TEST_F(CommandsTest, DriveDetailsOfTheFileServerDrive) {
    // Q: is recorded as an API drive although it is not mapped, to check that get_drive_details
    // drops records for drives absent from the current drive list.
    drives_->with_locked(
        [](DriveStatusCache& cache) { cache.set_state("Q:\\", DriveState::ApiDrive); });
    const auto answer = invoke("get_drive_details", "{}");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    rapidjson::Document details;
    details.Parse(answer->c_str());
    ASSERT_TRUE(details.IsObject()) << *answer;
    EXPECT_STREQ(details["root_path"].GetString(), "X:\\");
    EXPECT_TRUE(details["drive_checked"].GetBool());
    EXPECT_STREQ(details["server_version"].GetString(), "3.0");
    EXPECT_STREQ(details["menu_name"].GetString(), "Tarnfield Files");
    EXPECT_STREQ(details["actions"][0]["type"].GetString(), "ServerAction");
    EXPECT_STREQ(details["actions"][0]["ui_action"]["action"].GetString(), "CheckInDialog");
    {
        const auto locked = drives_->lock_shared();
        EXPECT_FALSE(locked->drives().contains("Q:\\")) << "a drive not in the list stays";
        EXPECT_EQ(locked->drives().at("C:\\").state, DriveState::LocalDrive);
    }

    // The file-server drive is disconnected: its entry goes, and no drive is left to show.
    drive_map_->remove('x');
    // With X: unmapped, no file-server drive remains: the answer is "null", X:'s record is removed
    // and C:'s stays.
    EXPECT_EQ(invoke("get_drive_details", "{}"), "null");
    const auto locked = drives_->lock_shared();
    EXPECT_FALSE(locked->drives().contains("X:\\"));
    EXPECT_TRUE(locked->drives().contains("C:\\"));
}

}  // namespace
}  // namespace tarnmenu::testing
