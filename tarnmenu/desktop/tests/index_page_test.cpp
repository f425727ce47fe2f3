// The hidden window main as the program builds it, with the program's own configuration and
// pages: it shows the index page, not the pages' error view.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app_config.hpp"
#include "asset_table.hpp"
#include "desktop_app.hpp"
#include "desktop_session.hpp"
#include "page_script.hpp"
#include "web_window.hpp"

namespace tarnmenu::desktop::testing {
namespace {

using namespace std::chrono_literals;

DesktopSession* session = nullptr;

// Ends the private desktop's servers when the tests are done; the application stays until the
// process ends, as the program's does.
class EndSession : public ::testing::Environment {
  public:
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};
const auto* const end_session = ::testing::AddGlobalTestEnvironment(new EndSession);

TEST(IndexPage, TheHiddenWindowMainShowsTheIndexPageAtThePagesRootAddress) {
    session = new DesktopSession;
    ApiFileCache api_cache;
    AppBuilder builder;
    builder.log_file("index.log");
    builder.frame_guard_folder(TARN_FRAME_GUARD_DIR);
    builder.invoke_handler(
        [](std::string_view, std::string_view, std::string_view, AppHandle&,
           const CommandStates&) -> CommandResult { return std::string("null"); });
    builder.manage(ManagedStates{std::make_shared<StoredActionState>(), api_cache,
                                 std::make_shared<SharedDriveStatus>(DriveStatusCache(api_cache))});
    const AppConfig config;
    auto built = builder.build(config, compiled_assets());
    ASSERT_TRUE(built) << built.error();
    auto* app = new std::shared_ptr<DesktopApp>(*built);

    GtkWidget* main = (*app)->window(config.main_window.label);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(main));
    WebKitWebView* view = web_view_of(main);
    ASSERT_TRUE(spin_until([&] { return page_ready(view); }));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "tarn://localhost/");

    // The router renders after the load; the error view would show "404" and "Not Found".
    std::string text;
    spin_until(
        [&] {
            text = run_script(view, "document.body.innerText.trim()");
            return text != R"({"ok":""})";
        },
        10s);
    EXPECT_EQ(text, R"({"ok":"Dummy Window"})");
    EXPECT_EQ(run_script(view, "document.querySelector('.app-dialog-modal')?.ariaModal"),
              R"({"ok":"true"})");

    // Shown here only for a picture of the page; the program never shows it.
    show_web_window(main);
    spin_until([] { return false; }, 2s);
    EXPECT_TRUE(session->screenshot(test_output_dir() / "index-window.png"));
}

}  // namespace
}  // namespace tarnmenu::desktop::testing
