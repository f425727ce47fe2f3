// The mounted file server seen through the platform layer: the pseudo-file's exchanges, faults,
// the served tree, the drive calls, and the server process itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include "platform/drives.hpp"
#include "platform/files.hpp"
#include "testkit/testkit.hpp"

namespace {

// The pseudo-file through which requests are written and replies read.
constexpr const char* kApi = "X:\\__JSONAPI__";
constexpr const char* kGetApiInfo = R"({"type":"GetApiInfo","client_version":"0.2.0"})";
// RunAction with an empty path list; the default scenario answers Archive with a NOACTION result.
constexpr const char* kArchive = R"({"type":"RunAction","action":"Archive","relative_paths":[]})";

// A view over the string's bytes, so the string must outlive the returned span.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Reads once from the start into a buffer of `capacity` bytes and keeps only the bytes read. The
// 8192 default exceeds every reply in these tests.
std::string read_reply(platform::ApiFileHandle& file, std::size_t capacity = 8192) {
    std::vector<std::uint8_t> buf(capacity);
    auto n = file.read_at_start(buf);
    EXPECT_TRUE(n) << n.error().debug();
    return n ? std::string(reinterpret_cast<const char*>(buf.data()), *n) : std::string();
}

// Each exchange opens its own handle, so it never sees a reply left from an earlier request.
std::string exchange(std::string_view request) {
    auto file = platform::ApiFileHandle::open(kApi);
    EXPECT_TRUE(file) << file.error().debug();
    if (!file)
        return {};
    EXPECT_TRUE(file->write_at_start(bytes(request)));
    return read_reply(*file);
}

// Assumes the default scenario's last character is '}' with only newlines before it; the faults
// member is then inserted before a new closing brace.
std::string scenario_with_faults(std::string_view faults) {
    std::string s = testkit::default_scenario();
    s.pop_back();  // the closing brace
    while (s.back() == '\n')
        s.pop_back();
    return s + ",\n\"faults\": " + std::string(faults) + "}";
}

class MountedServer : public ::testing::Test {
  protected:
    // Docs/a.txt is created in the source folder before mapping, so the tree tests find it through
    // X:.
    void SetUp() override {
        TARN_SKIP_WITHOUT_FUSE();
        server_.emplace();
        std::filesystem::create_directory(server_->source() / "Docs");
        std::ofstream(server_->source() / "Docs" / "a.txt") << "hello";
        map_.add('x', server_->mount_point());
    }

    testkit::DriveMap map_;
    std::optional<testkit::FileServer> server_;
};

// A handle's reply belongs to that handle. a reads empty before writing, b's write does not
// replace a's reply, and a second read repeats the reply. The log follows write order.
TEST_F(MountedServer, EachHandleKeepsItsOwnExchange) {
    auto a = platform::ApiFileHandle::open(kApi);
    auto b = platform::ApiFileHandle::open(kApi);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(read_reply(*a), "");  // nothing asked yet
    ASSERT_TRUE(a->write_at_start(bytes(kGetApiInfo)));
    ASSERT_TRUE(b->write_at_start(bytes(kArchive)));
    const std::string info = read_reply(*a);
    EXPECT_TRUE(info.starts_with(R"({"type":"GetApiInfo","server_version":"1.0.0")")) << info;
    EXPECT_EQ(
        read_reply(*b),
        R"({"type":"ActionResult","status":"OK","client_action":"NOACTION","refresh_original":false})");
    EXPECT_EQ(read_reply(*a), info);  // reading again gives the same reply
    EXPECT_EQ(server_->request_lines(), (std::vector<std::string>{kGetApiInfo, kArchive}));
}

// The handle's close unlinks the pseudo-file, yet it still has attributes, still answers, and
// never shows up in a listing of the mount.
TEST_F(MountedServer, DeleteOnCloseLeavesThePseudoFile) {
    {
        auto file = platform::ApiFileHandle::open(kApi);
        ASSERT_TRUE(file);
    }  // unlinks X:\__JSONAPI__, then closes
    EXPECT_TRUE(platform::path_attributes(kApi));
    EXPECT_NE(exchange(kGetApiInfo), "");
    // The pseudo-file is not listed with the served files.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(server_->mount_point()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Docs"});
}

// Lookups reach the source folder, and a create or remove through the mount shows up in the
// source.
TEST_F(MountedServer, ServesTheSourceTree) {
    const auto docs = platform::path_attributes("X:\\Docs");
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->is_directory);
    const auto file = platform::path_attributes("X:\\Docs\\a.txt");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->is_directory);
    EXPECT_TRUE(platform::path_attributes("X:\\Docs\\b.txt").error().is_os(ENOENT));

    std::ofstream(server_->mount_point() / "Docs" / "new.txt") << "written through the mount";
    std::ifstream in(server_->source() / "Docs" / "new.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "written through the mount");
    std::filesystem::remove(server_->mount_point() / "Docs" / "new.txt");
    EXPECT_FALSE(std::filesystem::exists(server_->source() / "Docs" / "new.txt"));
}

// Each of the two failed writes takes one from the counter and fails with EIO; the third write
// works. Only that third request is logged.
TEST_F(MountedServer, FailedWritesThenRecovery) {
    server_->set_scenario(scenario_with_faults(R"({"fail_writes": 2})"));
    auto file = platform::ApiFileHandle::open(kApi);
    ASSERT_TRUE(file);
    for (int i = 0; i < 2; ++i) {
        const auto n = file->write_at_start(bytes(kArchive));
        ASSERT_FALSE(n);
        EXPECT_TRUE(n.error().is_os(EIO)) << n.error().debug();
    }
    ASSERT_TRUE(file->write_at_start(bytes(kArchive)));
    EXPECT_TRUE(read_reply(*file).starts_with(R"({"type":"ActionResult")"));
    EXPECT_EQ(server_->request_lines(), std::vector<std::string>{kArchive});  // failed: unseen
}

// The archive reply minus its closing '}' is the prefix that both broken_json and reply_size leave
// in place.
TEST_F(MountedServer, ReplyFaults) {
    const std::string archive_reply =
        R"({"type":"ActionResult","status":"OK","client_action":"NOACTION","refresh_original":false})";
    const struct {
        const char* faults;
        std::string reply;
    } cases[] = {
        {R"({"empty_reply": true})", ""},
        {R"({"broken_json": true})", archive_reply.substr(0, archive_reply.size() - 1)},
    };
    for (const auto& c : cases) {
        server_->set_scenario(scenario_with_faults(c.faults));
        EXPECT_EQ(exchange(kArchive), c.reply) << c.faults;
    }
    // Both sizes come back exactly, the 5000-byte one too with the default 8192 buffer, while a
    // 4096-byte buffer takes only the first 4096 bytes.
    for (std::size_t size : {4096u, 5000u}) {
        server_->set_scenario(
            scenario_with_faults("{\"reply_size\": " + std::to_string(size) + "}"));
        const std::string reply = exchange(kArchive);
        EXPECT_EQ(reply.size(), size);
        EXPECT_TRUE(reply.starts_with(archive_reply.substr(0, archive_reply.size() - 1)));
        // A 4096-byte read takes only the first 4096 bytes.
        auto file = platform::ApiFileHandle::open(kApi);
        ASSERT_TRUE(file && file->write_at_start(bytes(kArchive)));
        EXPECT_EQ(read_reply(*file, 4096).size(), 4096u);
    }
}

// delay_ms delays the read, so an exchange takes at least 300 ms.
TEST_F(MountedServer, LateReplyWaitsBeforeAnswering) {
    server_->set_scenario(scenario_with_faults(R"({"delay_ms": 300})"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(exchange(kArchive), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// A new scenario applies from the next request on. Text that fails to parse leaves the last good
// scenario answering, and the server's stderr says "not reloaded".
TEST_F(MountedServer, ScenarioChangesApplyToTheNextRequest) {
    server_->set_scenario(R"({"actions": {"Archive": {"error": "Locked"}}})");
    EXPECT_EQ(exchange(kArchive), R"({"type":"Error","error_msg":"Locked","warning":false})");
    // A scenario that no longer reads keeps the last good one.
    server_->set_scenario("{ broken");
    EXPECT_EQ(exchange(kArchive), R"({"type":"Error","error_msg":"Locked","warning":false})");
    EXPECT_NE(server_->server_stderr().find("not reloaded"), std::string::npos);
}

TEST_F(MountedServer, IsARemoteDriveWithASerialThatChangesOnRemount) {
    EXPECT_EQ(platform::drive_type("X:\\"), platform::DriveType::Remote);
    EXPECT_EQ(platform::drive_type("x:\\"), platform::DriveType::Remote);
    const auto first = platform::volume_serial("X:\\");
    ASSERT_TRUE(first);
    EXPECT_NE(*first, 0u);
    std::array<char, 64> roots{};
    ASSERT_EQ(platform::logical_drive_strings(roots), 4u);
    EXPECT_EQ(std::string(roots.data(), 5), std::string("X:\\\0\0", 5));

    // Another share mapped to the letter: a second server, then the first one ends.
    testkit::FileServer other;
    map_.add('x', other.mount_point());
    server_.reset();
    const auto second = platform::volume_serial("X:\\");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, 0u);
    EXPECT_NE(*second, *first);
}

// stop returns exit status 0 once the server has unmounted.
TEST_F(MountedServer, EndsCleanlyOnSigterm) {
    EXPECT_TRUE(server_->mounted());
    EXPECT_EQ(server_->stop(), 0);
    EXPECT_FALSE(server_->mounted());
    // The letter now points at the bare mount folder on the local disk.
    EXPECT_EQ(platform::drive_type("X:\\"), platform::DriveType::Fixed);
}

// status stays -1 unless run_process sets it.
struct ServerRun {
    int status = -1;
    std::string err;
};

// Runs the server binary with `args` and waits for it (for runs that end before mounting).
ServerRun run_server(std::vector<std::string> args) {
    testkit::TempDir dir;
    const auto err_file = dir.path() / "err";
    args.insert(args.begin(), TARN_FILESERVER_PATH);
    ServerRun run;
    run.status = testkit::run_process(
        std::move(args),
        {.out = testkit::Redirect::discard(), .err = testkit::Redirect::to_file(err_file)});
    std::ifstream in(err_file);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// Argument mistakes end with status 2, and scenarios that cannot be read or parsed end with status
// 1. bad.json's message is the one reply_of gives for a non-object api_info, while good.json's
// "{}" is a valid scenario.
TEST(FileServerProcess, RefusesBadArgumentsAndScenariosBeforeMounting) {
    testkit::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string bad = dir.write_file("bad.json", "{\"api_info\": 1}").string();
    const std::string good = dir.write_file("good.json", "{}").string();
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "usage:"},
        {{"--scenario"}, 2, "--scenario needs a file"},
        {{"--scenario", good, folder}, 2, "usage:"},
        {{"--bogus", "--scenario", good, folder, folder}, 2, "unknown option --bogus"},
        {{"--scenario", good, folder + "/none", folder}, 2, "SOURCE is not a folder"},
        {{"--scenario", folder + "/missing.json", folder, folder}, 1, "cannot read scenario"},
        {{"--scenario", bad, folder, folder}, 1, "api_info: a reply must be an object"},
    };
    for (const auto& c : cases) {
        const ServerRun run = run_server(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
