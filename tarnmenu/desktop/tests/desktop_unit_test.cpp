// The desktop shell's pieces that need no display: the bridge's message rules and the icons.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app_events.hpp"
#include "icons.hpp"
#include "page_bridge.hpp"
#include "recording_app.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu::desktop {
namespace {

TEST(PageBridge, OnlyTheOwnSchemeIsAnOwnPage) {
    EXPECT_TRUE(is_own_page("tarn://localhost/about"));
    EXPECT_TRUE(is_own_page("TARN://localhost/"));
    EXPECT_FALSE(is_own_page("http://127.0.0.1:8080/"));
    EXPECT_FALSE(is_own_page("tarnish://localhost/"));
    EXPECT_FALSE(is_own_page("about:blank"));
    EXPECT_FALSE(is_own_page(""));
}

TEST(PageBridge, TheRouteIndexHtmlIsThePagesRootAddress) {
    // The front end's router knows "/", not "/index.html" (which would show its error view).
    EXPECT_EQ(page_address("index.html"), "tarn://localhost/");
    EXPECT_EQ(page_address("/index.html"), "tarn://localhost/");
    EXPECT_EQ(page_address(""), "tarn://localhost/");
    EXPECT_EQ(page_address("/about"), "tarn://localhost/about");
    EXPECT_EQ(page_address("checkin"), "tarn://localhost/checkin");
}

TEST(PageBridge, AMessageNamesItsCommandBesideItsArguments) {
    const auto message = parse_page_message(R"({"cmd":"checkin","action":"A","paths":["X:\\a"]})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, "checkin");
    EXPECT_EQ(message->args_json, R"({"action":"A","paths":["X:\\a"]})");

    // The first "cmd" names the command; a later one stays among the arguments.
    const auto twice = parse_page_message(R"({"a":1.5,"cmd":"x","cmd":[2],"b":{"c":null}})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->name, "x");
    EXPECT_EQ(twice->args_json, R"({"a":1.5,"cmd":[2],"b":{"c":null}})");

    const std::pair<const char*, const char*> bad[] = {
        {"", "the message is not an object"},
        {"[1]", "the message is not an object"},
        {R"("cmd")", "the message is not an object"},
        {"{", "the message is not an object"},
        {R"({"cmd":"x"} 1)", "the message is not an object"},
        {"{\"cmd\":\"\xff\"}", "the message is not an object"},
        {R"({"cmd":5})", "the message names no command"},
        {R"({"cmd":{"cmd":"x"},"a":[]})", "the message names no command"},
        {R"({"action":"A","inner":{"cmd":"x"}})", "the message names no command"},
    };
    for (const auto& [text, error] : bad) {
        const auto parsed = parse_page_message(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), error) << text;
    }
}

TEST(PageBridge, ADeeplyNestedMessageIsReadWithoutExhaustingTheStack) {
    constexpr std::size_t kDepth = 1'000'000;
    const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
    const auto message = parse_page_message(R"({"cmd":"deep","value":)" + nested + "}");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, "deep");
    EXPECT_EQ(message->args_json, R"({"value":)" + nested + "}");
}

TEST(PageBridge, EachKindOfNameGoesWhereItBelongs) {
    std::vector<std::string> seen;
    const BridgeTargets targets{
        .command = [&](std::string_view name, std::string_view args,
                       std::string_view label) -> BridgeResult {
            seen.push_back("command " + std::string(name) + " " + std::string(args) + " " +
                           std::string(label));
            return std::string("42");
        },
        .log_record = [&](std::string_view args) -> std::expected<void, std::string> {
            seen.push_back("log " + std::string(args));
            return {};
        },
        .write_clipboard =
            [&](std::string_view text) { seen.push_back("clip " + std::string(text)); },
    };
    struct Case {
        std::string name;
        std::string args;
        bool clipboard;
        BridgeResult answer;
        std::string seen;
    };
    const Case cases[] = {
        {"get_app_details", "{}", false, "42", "command get_app_details {} w"},
        {"Plugin:log|log", "{}", false, "42", "command Plugin:log|log {} w"},
        {"plugin:log|log", R"({"level":3})", false, "null", R"(log {"level":3})"},
        {"plugin:clipboard|write_text", R"({"text":"t"})", true, "null", "clip t"},
        {"plugin:clipboard|write_text", R"({"text":"t"})", false,
         std::unexpected("plugin:clipboard|write_text not allowed"), ""},
        {"plugin:clipboard|write_text", R"({"text":1})", true,
         std::unexpected("missing required key text"), ""},
        {"plugin:window|close", "{}", true, std::unexpected("plugin:window|close not allowed"), ""},
        {"plugin:", "{}", true, std::unexpected("plugin: not allowed"), ""},
    };
    for (const auto& c : cases) {
        seen.clear();
        EXPECT_EQ(dispatch_page_message({c.name, c.args}, "w", c.clipboard, targets), c.answer)
            << c.name;
        EXPECT_EQ(seen.empty() ? "" : seen.front(), c.seen) << c.name;
    }
}

TEST(Icons, TheCompiledInIconsDecodeToTheirSizes) {
    ASSERT_FALSE(kTrayIconFile.empty());
    GdkPixbuf* tray = decode_tray_icon(kTrayIconFile);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(tray), 128);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(tray));
    g_object_unref(tray);

    ASSERT_FALSE(kWindowIconFile.empty());
    GdkPixbuf* window = decode_window_icon(kWindowIconFile);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(window), 16);
    EXPECT_EQ(gdk_pixbuf_get_height(window), 16);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(window));
    g_object_unref(window);
}

TEST(Icons, ABrokenIconFileGivesNoImage) {
    const std::vector<std::uint8_t> ico(kWindowIconFile.begin(), kWindowIconFile.end());
    // The first entry's data pointing past the end, a count of zero, a cut file.
    auto past_end = ico;
    past_end[6 + 12] = 0xff;
    past_end[6 + 13] = 0xff;
    past_end[6 + 14] = 0xff;
    auto no_images = ico;
    no_images[4] = 0;
    const std::vector<std::uint8_t> cut(ico.begin(), ico.begin() + 10);
    for (const auto& bytes : {past_end, no_images, cut})
        EXPECT_EQ(decode_window_icon(bytes), nullptr);
    EXPECT_EQ(decode_tray_icon(std::vector<std::uint8_t>{1, 2, 3}), nullptr);
}

TEST(AppEvents, AboutOpensTheAboutWindowOnceAndOtherItemsDoNothing) {
    tarnmenu::testing::RecordingApp app;
    on_tray_event(app, {TrayEvent::Kind::MenuItemClick, "about"});
    on_tray_event(app, {TrayEvent::Kind::MenuItemClick, "about"});
    on_tray_event(app, {TrayEvent::Kind::MenuItemClick, "help"});
    std::vector<std::string> calls;
    for (const auto& call : app.calls())
        calls.push_back(tarnmenu::testing::describe(call));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "create_window label=\"about\" route=\"/about\" title=\"About\" "
                         "size=520x450 on_top=1 focused=1 clipboard=1 created=1",
                         "show_window label=\"about\"",
                         "create_window label=\"about\" route=\"/about\" title=\"About\" "
                         "size=520x450 on_top=1 focused=1 clipboard=1 created=0",
                     }));
}

TEST(AppEvents, OnlyTheExitRequestIsPrinted) {
    tarnmenu::testing::RecordingApp app;
    testkit::StdoutCapture capture;
    on_run_event(app, RunEvent::ExitRequested);
    on_run_event(app, RunEvent::Exit);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Exit requested"}));
}

TEST(AppEventsDeathTest, QuitEndsTheProcessWithZero) {
    tarnmenu::testing::RecordingApp app;
    EXPECT_EXIT(on_tray_event(app, {TrayEvent::Kind::MenuItemClick, "quit"}),
                ::testing::ExitedWithCode(0), "");
}

TEST(AppEventsDeathTest, AFatalErrorEndsTheProcessWithoutAMessage) {
    EXPECT_EXIT(
        {
            std::set_terminate(silent_panic_hook);
            // An exception that leaves its thread is a fatal error (here it ends the process).
            std::thread([] { throw std::runtime_error("fatal"); }).join();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "^$");
}

}  // namespace
}  // namespace tarnmenu::desktop
