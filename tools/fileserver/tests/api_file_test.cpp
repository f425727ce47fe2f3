// The client API's ApiFile against the mounted file server, mapped as drive X:.

#include "tarnclientapi/api_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "testkit/testkit.hpp"

namespace {

// The exact text ApiFile writes for GetApiInfo, compared byte for byte with the server's request
// log.
constexpr const char* kGetApiInfo = R"({"type":"GetApiInfo","client_version":"0.2.0"})";

// The test scenario: a menu named `menu_name`, the action Archive, and `faults`.
std::string scenario(std::string_view menu_name = "Tarnfield", std::string_view faults = "{}") {
    // The menu name is pasted into the JSON unescaped, so it must not contain quotes or
    // backslashes. The default faults "{}" mean no faults.
    return R"({
  "api_info": {"result": {
    "server_version": "3.2.1",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": ")" +
           std::string(menu_name) + R"(",
    "menu_desc": "Tarnfield file server",
    "menu_icon": {"icon_type": "Shell", "icon_index": 4},
    "actions": [
      {"name": "Archive", "description": "Archive it", "flags": ["FILES", "MULTISELECT"]}
    ]}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "OPENURL",
                           "parameters": ["https://tarnfield.example/a"],
                           "refresh_original": true}}
  },
  "faults": )" +
           std::string(faults) + "}";
}

// The third field is nullopt; the logged request in RunActionReplyReachesTheCaller shows it is
// left out of the JSON.
api::ApiRequest archive() {
    return api::request::RunAction{"Archive", {"\\Docs\\a.txt"}, std::nullopt};
}

// The reply to one Archive request through `file`, with the lines the exchange printed.
struct Exchanged {
    std::expected<api::ApiResponse, api::ClientApiError> reply;
    std::vector<std::string> lines;
};
// The capture starts before send_request and is read after it, so it holds exactly the lines that
// one exchange printed.
Exchanged send_archive(api::ApiFile& file) {
    testkit::StdoutCapture out;
    auto reply = file.send_request(archive());
    return {std::move(reply), out.lines()};
}

class ApiFileOnServer : public ::testing::Test {
  protected:
    // A fresh server with the default scenario() is started and mounted for each test, then mapped
    // as X:.
    void SetUp() override {
        TARN_SKIP_WITHOUT_FUSE();
        server_.emplace(scenario());
        map_.add('x', server_->mount_point());
    }

    // ApiFile::create already sends GetApiInfo, which is why a freshly opened file has one request
    // in the server log.
    api::ApiFile open() {
        auto file = api::ApiFile::create("X:\\");
        if (!file)
            ADD_FAILURE() << file.error().text();
        return std::move(*file);
    }

    testkit::DriveMap map_;
    std::optional<testkit::FileServer> server_;
};

// After create, every field comes from the api_info result, and the server saw exactly one
// request.
TEST_F(ApiFileOnServer, GetApiInfoFillsTheFields) {
    const auto file = open();
    EXPECT_TRUE(file.info_loaded);
    EXPECT_EQ(file.server_version, "3.2.1");
    EXPECT_EQ(file.supported_requests, (std::vector<std::string>{"GetApiInfo", "RunAction"}));
    EXPECT_EQ(file.menu_name, "Tarnfield");
    EXPECT_EQ(file.menu_desc, "Tarnfield file server");
    ASSERT_TRUE(file.menu_icon);
    EXPECT_EQ(file.menu_icon->icon_type, api::IconType::Shell);
    EXPECT_EQ(file.menu_icon->icon_index, 4);
    ASSERT_EQ(file.actions.size(), 1u);
    EXPECT_EQ(file.actions[0].name, "Archive");
    EXPECT_EQ(file.actions[0].flags, (std::vector<std::string>{"FILES", "MULTISELECT"}));
    EXPECT_EQ(server_->request_lines(), std::vector<std::string>{kGetApiInfo});
}

// The log confirms the RunAction text the client writes: the action name and paths, with no member
// for the absent third field.
TEST_F(ApiFileOnServer, RunActionReplyReachesTheCaller) {
    auto file = open();
    const auto reply = file.send_request(archive());
    ASSERT_TRUE(reply) << reply.error().text();
    const auto* result = std::get_if<api::response::ActionResult>(&*reply);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "OK");
    EXPECT_EQ(result->client_action, "OPENURL");
    EXPECT_EQ(result->parameters, std::vector<std::string>{"https://tarnfield.example/a"});
    EXPECT_TRUE(result->refresh_original);
    EXPECT_EQ(
        server_->request_lines(),
        (std::vector<std::string>{
            kGetApiInfo,
            R"({"type":"RunAction","action":"Archive","relative_paths":["\\Docs\\a.txt"]})"}));
}

// With one failing write the RunAction write fails, and the client prints the RunAction, reopens
// and sends GetApiInfo. It then receives the new menu and sends the RunAction again. The four
// printed lines and three logged requests follow that order; the failed write never reaches the
// log.
TEST_F(ApiFileOnServer, FailedWriteReopensAsksGetApiInfoAndSendsAgain) {
    auto file = open();
    // The server's menu changes and the next write fails.
    server_->set_scenario(scenario("Tarnfield 2", R"({"fail_writes": 1})"));
    const auto [reply, lines] = send_archive(file);
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_TRUE(std::holds_alternative<api::response::ActionResult>(*reply));

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("send_request: {\"type\":\"RunAction\"")) << lines[0];
    EXPECT_EQ(lines[1], std::string("send_request: ") + kGetApiInfo);
    EXPECT_TRUE(lines[2].starts_with("Received response data: {\"type\":\"GetApiInfo\""))
        << lines[2];
    EXPECT_TRUE(lines[3].starts_with("Received response data: {\"type\":\"ActionResult\""))
        << lines[3];

    EXPECT_TRUE(file.info_loaded);
    EXPECT_EQ(file.menu_name, "Tarnfield 2");
    const auto log = server_->request_lines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], kGetApiInfo);
}

TEST_F(ApiFileOnServer, RepliesUpTo4096BytesAreReadWhole) {
    auto file = open();
    server_->set_scenario(scenario("Tarnfield", R"({"reply_size": 4096})"));
    const auto whole = file.send_request(archive());
    ASSERT_TRUE(whole) << whole.error().text();
    EXPECT_TRUE(std::holds_alternative<api::response::ActionResult>(*whole));

    server_->set_scenario(scenario("Tarnfield", R"({"reply_size": 4097})"));
    const auto cut = file.send_request(archive());
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().text(), "No response returned");
    EXPECT_NE(cut.error().text().find("line 1 column"), std::string::npos) << cut.error().text();
}

// A 0-byte reply is reported as no response rather than as bad JSON.
TEST_F(ApiFileOnServer, EmptyReplyIsNoResponse) {
    auto file = open();
    server_->set_scenario(scenario("Tarnfield", R"({"empty_reply": true})"));
    const auto reply = file.send_request(archive());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text(), "No response returned");
}

// An Error reply to GetApiInfo makes create fail with that reply's error_msg as the text.
TEST_F(ApiFileOnServer, GetApiInfoAnsweredByErrorFailsWithItsText) {
    server_->set_scenario(R"({"api_info": {"error": "Share is offline", "warning": true}})");
    const auto file = api::ApiFile::create("X:\\");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().text(), "Share is offline");
}

// The fields an ApiFile holds after its information was emptied.
void expect_emptied(const api::ApiFile& file) {
    EXPECT_FALSE(file.info_loaded);
    EXPECT_EQ(file.server_version, "");
    EXPECT_EQ(file.menu_name, "");
    EXPECT_EQ(file.menu_desc, "");
    EXPECT_FALSE(file.menu_icon.has_value());
    EXPECT_TRUE(file.supported_requests.empty());
    EXPECT_TRUE(file.actions.empty());
}

// The array and the object typed "Success" are both rejected with the same text. In the second
// half, fail_writes 1 fails the RunAction write only, so the recovery's GetApiInfo write succeeds
// and receives the array.
TEST_F(ApiFileOnServer, GetApiInfoAnsweredBySuccessIsUnexpected) {
    for (const char* reply : {R"(["Success"])", R"({"type":"Success","menu_name":"x"})"}) {
        server_->set_scenario(std::string(R"({"api_info": {"reply": )") + reply + "}}");
        const auto file = api::ApiFile::create("X:\\");
        ASSERT_FALSE(file) << reply;
        EXPECT_EQ(file.error().text(), "Unexpected response to GetAPIInfo request") << reply;
    }
    // The same answer to the GetApiInfo of a recovery leaves the emptied fields as they are.
    server_->set_scenario(scenario());
    auto file = open();
    server_->set_scenario(R"({"api_info": {"reply": ["Success"]}, "faults": {"fail_writes": 1}})");
    const auto reply = file.send_request(archive());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text(), "Unexpected response to GetAPIInfo request");
    expect_emptied(file);
}

// With two failing writes, both the RunAction and the recovery's GetApiInfo fail with EIO, so the
// server logs only the GetApiInfo from open().
TEST_F(ApiFileOnServer, RunActionWhoseWritesAllFail) {
    auto file = open();
    server_->set_scenario(scenario("Tarnfield 2", R"({"fail_writes": 2})"));
    const auto [failed, printed] = send_archive(file);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "Not a client API drive");
    EXPECT_EQ(printed,
              (std::vector<std::string>{
                  std::string("send_request: ") + R"({"type":"RunAction","action":"Archive",)"
                                                  R"("relative_paths":["\\Docs\\a.txt"]})",
                  std::string("send_request: ") + kGetApiInfo,
                  "GetAPIInfo error: " + platform::IoError::os(EIO).message()}));
    expect_emptied(file);
    EXPECT_EQ(server_->request_lines(), std::vector<std::string>{kGetApiInfo});

    // Later requests whose writes work are exchanged as they are; nothing refills the fields.
    for (int i = 0; i < 2; ++i) {
        const auto [reply, lines] = send_archive(file);
        ASSERT_TRUE(reply) << reply.error().text();
        EXPECT_TRUE(std::holds_alternative<api::response::ActionResult>(*reply));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[1].starts_with("Received response data: {\"type\":\"ActionResult\""))
            << lines[1];
        expect_emptied(file);
    }
}

// Taking the letter away makes the recovery's reopen fail, and the send returns that open error
// while the ApiFile keeps its existing handle.
TEST_F(ApiFileOnServer, FailedReopenKeepsTheOldHandle) {
    auto file = open();
    // The drive letter no longer leads to the server, and the write on the open handle fails.
    map_.remove('x');
    // This captures the exact error the recovery's reopen will meet, so its message can be
    // compared below.
    const auto open_error = platform::ApiFileHandle::open("X:\\__JSONAPI__");
    ASSERT_FALSE(open_error.has_value());
    server_->set_scenario(scenario("Tarnfield", R"({"fail_writes": 1})"));
    const auto failed = file.send_request(archive());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), open_error.error().message());
    expect_emptied(file);

    // The old handle still reaches the server.
    const auto reply = file.send_request(archive());
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_TRUE(std::holds_alternative<api::response::ActionResult>(*reply));
    const auto log = server_->request_lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].starts_with(R"({"type":"RunAction")")) << log[1];
    expect_emptied(file);
}

}  // namespace
