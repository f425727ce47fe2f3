// The whole road on Windows: tarnshell.dll, loaded by shellhost.exe (and by this test through
// the SDK's declarations, with Wine's shell items), asks the tray program's back end over
// \\.\pipe\TarnClient, which asks the FUSE file server mapped as the network drive X:.

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive_scenario.hpp"
#include "context_menu.hpp"
#include "platform/com/ref.hpp"
#include "shell_selection.hpp"
#include "wine.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const CLSID kCommandClass = wintest::sdk_guid(shellhost::kCommandClass);

std::string text_of(LPWSTR text) {
    std::string out = text != nullptr ? wintest::narrow(text) : std::string();
    CoTaskMemFree(text);
    return out;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = wintest::mapped_server();
        TARN_SKIP_WITHOUT_MAPPED_SERVER(server_);
        server_->set_scenario(tarnshell::testing::kArchiveScenario);
        tray_log_ = wintest::temp_file(L"tray");
        tray_.emplace(std::vector<std::wstring>{folder_ + L"tarnmenu_backend_host.exe"}, tray_log_);
        ASSERT_TRUE(tray_->started());
        ASSERT_TRUE(wintest::wait_for_line(tray_log_, "ready", 20s))
            << wintest::read_file(tray_log_);
        document_ = server_->root + "Docs\\report.txt";
    }
    void TearDown() override {
        if (tray_)
            tray_->terminate();
        if (!tray_log_.empty())
            DeleteFileW(tray_log_.c_str());
    }

    bool requested(const std::string& action) const {
        for (const auto& line : server_->request_lines()) {
            if (line.find("\"type\":\"RunAction\"") != std::string::npos &&
                line.find("\"action\":\"" + action + "\"") != std::string::npos &&
                line.find(R"("relative_paths":["\\Docs\\report.txt"])") != std::string::npos)
                return true;
        }
        return false;
    }

    std::wstring folder_ = wintest::program_folder();
    std::optional<wintest::MappedServer> server_;
    std::wstring tray_log_;
    std::optional<wintest::Child> tray_;
    std::string document_;
};

TEST_F(EndToEnd, ShellhostShowsTheMenuAndRunsAnAction) {
    const std::wstring log = wintest::temp_file(L"shellhost");
    wintest::Child host({folder_ + L"shellhost.exe", L"--library", folder_ + L"tarnshell.dll",
                         L"--invoke", L"Archive", wintest::widen(document_)},
                        log);
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.wait(60s), std::optional<DWORD>(0));
    const auto lines = wintest::read_lines(log);
    DeleteFileW(log.c_str());
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: command state=Enabled "),
                                      HasSubstr(" title=\"Tarnfield Archive\""))));
    EXPECT_THAT(lines, Contains("shellhost: sub-commands 2"));
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: sub-command-1 state=Enabled "),
                                      HasSubstr(" title=\"Archive\""))));
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: sub-command-2 state=Disabled "),
                                      HasSubstr(" title=\"Sweep\""))));
    EXPECT_THAT(lines, Contains("shellhost: invoke \"Archive\" result=0x00000000"));
    EXPECT_THAT(lines, Contains("Triggered action \"Archive\""));
    EXPECT_THAT(lines, Contains("shellhost: DllCanUnloadNow S_OK"));
    // The tray program is no packaged application here: GetCurrentPackagePath fails with
    // APPMODEL_ERROR_NO_PACKAGE, so GetAppPath is answered with an error and the "@DLL" icons
    // have no folder.
    EXPECT_THAT(lines, Contains(HasSubstr("Error getting app path, err=")));
    EXPECT_TRUE(requested("Archive")) << ::testing::PrintToString(server_->request_lines());
}

// The same through the SDK's interfaces, with a selection made of Wine's own shell items.
TEST_F(EndToEnd, SdkCallerWithShellItemsInvokesTheAction) {
    HMODULE dll = LoadLibraryW((folder_ + L"tarnshell.dll").c_str());
    ASSERT_NE(dll, nullptr);
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get_class_object = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    ASSERT_NE(get_class_object, nullptr);
    platform::com::Ref<IClassFactory> factory;
    ASSERT_EQ(get_class_object(kCommandClass, IID_IClassFactory, factory.put_void()), S_OK);
    platform::com::Ref<IExplorerCommand> command;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IExplorerCommand, command.put_void()), S_OK);
    factory.reset();

    const wintest::ShellSelection selection(wintest::widen(document_));
    IShellItemArray* items = selection.items();
    ASSERT_NE(items, nullptr);

    EXPCMDSTATE state = ECS_HIDDEN;
    EXPECT_EQ(command->GetState(items, TRUE, &state), S_OK);
    EXPECT_EQ(state, static_cast<EXPCMDSTATE>(ECS_ENABLED));
    LPWSTR title = nullptr;
    ASSERT_EQ(command->GetTitle(items, &title), S_OK);
    EXPECT_EQ(text_of(title), "Tarnfield Archive");

    platform::com::Ref<IEnumExplorerCommand> subs;
    ASSERT_EQ(command->EnumSubCommands(subs.put()), S_OK);
    platform::com::Ref<IExplorerCommand> archive;
    ULONG fetched = 0;
    ASSERT_EQ(subs->Next(1, archive.put(), &fetched), S_OK);
    ASSERT_EQ(fetched, 1u);
    LPWSTR name = nullptr;
    ASSERT_EQ(archive->GetTitle(items, &name), S_OK);
    EXPECT_EQ(text_of(name), "Archive");
    EXPECT_EQ(archive->GetState(items, TRUE, &state), S_OK);
    EXPECT_EQ(state, static_cast<EXPCMDSTATE>(ECS_ENABLED));
    EXPECT_EQ(archive->Invoke(items, nullptr), S_OK);
    EXPECT_TRUE(requested("Archive")) << ::testing::PrintToString(server_->request_lines());

    archive.reset();
    subs.reset();
    command.reset();
    using CanUnloadNowFn = HRESULT(WINAPI*)();
    auto can_unload = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    EXPECT_EQ(can_unload(), S_OK);
    FreeLibrary(dll);
}

}  // namespace
