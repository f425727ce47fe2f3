// GetAppPath answered by a back end installed in folders of different lengths: the package
// folder is read into 256 UTF-16 units, its terminating NUL included, so a folder of more than
// 255 units is answered "Failed to get app path".

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ipcaction/message.hpp"
#include "ipcaction/pipe.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// UTF-16 units of the text, whose non-ASCII characters are é (one unit) and 𐐀 (two).
std::size_t utf16_units(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// A folder under `base` whose full path takes exactly `units` UTF-16 units and ends in `tail`.
fs::path folder_of(const fs::path& base, std::size_t units, const std::string& tail) {
    std::string path = base.string();
    const std::size_t fixed = utf16_units(path) + 1 + utf16_units(tail);
    EXPECT_LT(fixed, units);
    std::size_t fill = units - fixed;
    // Components of at most 200 bytes, each with its separator.
    while (fill > 201) {
        path += "/" + std::string(200, 'p');
        fill -= 201;
    }
    if (fill > 0)
        path += "/" + std::string(fill - 1, 'q');
    path += "/" + tail;
    EXPECT_EQ(utf16_units(path), units) << path;
    fs::create_directories(path);
    return path;
}

class AppPathTest : public ::testing::Test {
  protected:
    // The reply to GetAppPath of a back end installed in `folder`.
    std::optional<ipc::IpcMessage> app_path_from(const fs::path& folder) {
        const fs::path program = folder / "tarnmenu";
        fs::copy_file(TARNMENU_BACKEND_HOST, program, fs::copy_options::overwrite_existing);
        testkit::Process host({program.string()},
                              {.out = testkit::Redirect::to_file(output_.path() / "host.log"),
                               .err = testkit::Redirect::to_stdout()});
        if (!host.wait_for_output_line("ready", 20s)) {
            ADD_FAILURE() << ::testing::PrintToString(host.output_lines());
            return std::nullopt;
        }
        auto client = ipc::connect_ipc();
        if (!client) {
            ADD_FAILURE() << client.error().debug();
            return std::nullopt;
        }
        std::vector<std::uint8_t> buffer(ipc::kReplyBufferSize);
        auto reply = ipc::exchange_message(ipc::GetAppPath{}, client->ipc_stream, buffer, 10s);
        if (!reply) {
            ADD_FAILURE() << reply.error().debug();
            return std::nullopt;
        }
        return *reply;
    }

    testkit::RuntimeDir runtime_;
    testkit::TempDir output_;
    testkit::TempDir install_;
    testkit::DriveMap drives_;  // no drives
};

TEST_F(AppPathTest, FolderOfAtMost255UnitsIsAnsweredLongerOnesFail) {
    const std::string e_acute = "\xC3\xA9";
    const std::string deseret = "\xF0\x90\x90\x80";
    struct Case {
        std::size_t units;
        std::string tail;
        bool answered;
    };
    const Case cases[] = {
        {255, "ascii", true},
        {256, "ascii", false},
        {255, std::string("wide") + e_acute + e_acute + e_acute, true},  // more bytes than units
        {256, "astral" + deseret, false},  // 255 characters, 256 units
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path folder = folder_of(install_.path() / std::to_string(++n), c.units, c.tail);
        SCOPED_TRACE(std::to_string(c.units) + " units ending in " + c.tail);
        const auto reply = app_path_from(folder);
        ASSERT_TRUE(reply.has_value());
        if (c.answered) {
            EXPECT_EQ(*reply, ipc::IpcMessage(ipc::ReturnAppPath{folder.string() + "/"}))
                << ipc::diagnostic_text(*reply);
        } else {
            EXPECT_EQ(*reply, ipc::IpcMessage(ipc::ErrorStatus{"Failed to get app path"}))
                << ipc::diagnostic_text(*reply);
        }
    }
}

}  // namespace
}  // namespace tarnmenu
