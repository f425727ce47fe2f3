/*
 * Tests for the message module: how parse_action_flags turns words into flag bits, how the
 * MenuConfig and Action builders fill their fields, and how diagnostic_text renders flags, quoted
 * strings and every IpcMessage alternative. Each test runs a table of inputs and expected outputs
 * through one function, so a new case is one more table row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ipcaction/message.hpp"

namespace ipc {
namespace {

// Words match ASCII case-insensitively and OR their bits together (FILES 1, FOLDERS 2, MULTISELECT
// 4). For example, {"Files", "multiselect"} gives 1|4 = 5, and a repeated word adds nothing. An
// empty list gives 0, but one empty, padded or unknown word makes the whole result nullopt.
TEST(IpcParseActionFlags, Words) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{"FILES"}, 1},
        {{"Files", "multiselect"}, 5},
        {{"folders", "FOLDERS", "fOlDeRs"}, 2},
        {{"MULTISELECT", "FOLDERS", "files"}, 7},
        {{""}, std::nullopt},
        {{"FILES", ""}, std::nullopt},
        {{"FILES", "FOLDER"}, std::nullopt},
        {{"FILES "}, std::nullopt},
        {{"FILE"}, std::nullopt},
        // Only ASCII letters are folded: a dotless i (U+0131) is no I.
        {{"F\xC4\xB1LES"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const std::optional<ActionFlags> flags = parse_action_flags(c.words);
        // Comparing presence first means *c.expected is dereferenced only when both sides hold a
        // value.
        ASSERT_EQ(flags.has_value(), c.expected.has_value());
        if (flags) {
            EXPECT_EQ(flags->bits, *c.expected);
        }
    }
}

// A second set_icon replaces the first, and add_action keeps the actions in the order they were
// added. A MenuConfig built from two empty strings equals the default one.
TEST(IpcMenuConfigBuilders, BuildMenus) {
    EXPECT_EQ(MenuConfig("", ""), MenuConfig());

    MenuConfig menu("Docs", "Document actions");
    menu.set_icon("first.dll,1");
    menu.set_icon("@DLL,2");
    menu.add_action(Action("Lock", "Lock", "Lock files", ActionFlags{5}, "@SHELL,3"));
    menu.add_action(Action("Unlock", "Unlock", "", ActionFlags{1}, ""));
    EXPECT_EQ(menu.menu, "Docs");
    EXPECT_EQ(menu.description, "Document actions");
    EXPECT_EQ(menu.icon, "@DLL,2");
    ASSERT_EQ(menu.actions.size(), 2u);
    EXPECT_EQ(menu.actions[0].name, "Lock");
    EXPECT_EQ(menu.actions[0].description, "Lock files");
    EXPECT_EQ(menu.actions[0].flags.bits, 5u);
    EXPECT_EQ(menu.actions[0].icon, "@SHELL,3");
    EXPECT_EQ(menu.actions[1].name, "Unlock");
}

// Named bits print in the order FILES, FOLDERS, MULTISELECT, joined by " | ". Any leftover bits
// follow as one lowercase hex value, so 9 = 1|8 prints "FILES | 0x8". A value with no named bit
// prints as hex alone, including 0x0.
TEST(IpcDiagnosticText, Flags) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "ActionFlags(0x0)"},
        {1, "ActionFlags(FILES)"},
        {5, "ActionFlags(FILES | MULTISELECT)"},
        {7, "ActionFlags(FILES | FOLDERS | MULTISELECT)"},
        {9, "ActionFlags(FILES | 0x8)"},
        {16, "ActionFlags(0x10)"},
        {0xFFFFFFFF, "ActionFlags(FILES | FOLDERS | MULTISELECT | 0xfffffff8)"},
        {0xA0, "ActionFlags(0xa0)"},
    };
    for (const auto& [bits, text] : cases) {
        EXPECT_EQ(diagnostic_text(ActionFlags{bits}), text);
    }
}

TEST(IpcDiagnosticText, QuotedTexts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"X:\\", R"("X:\\")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {std::string("\0\x01\x1f\x7f", 4), R"("\u{0}\u{1}\u{1f}\u{7f}")"},
        {"\xC2\x85", R"("\u{85}")"},  // a C1 control character
        {"ab\xC2\x9F"
         "cd\xC2\xA0",
         "\"ab\\u{9f}cd\xC2\xA0\""},                                   // after a run; U+00A0 kept
        {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},  // printable text unchanged
        {"it's", R"("it's")"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(diagnostic_text(std::string_view(text)), shown);
    }
}

// A message with no fields prints as its bare name. Otherwise fields print as "name: value" inside
// braces, with lists in brackets, a nested MenuConfig or Action printed the same way, and booleans
// as true or false.
TEST(IpcDiagnosticText, Messages) {
    MenuConfig menu("Docs", "");
    menu.add_action(Action("Lock", "Lock", "d", ActionFlags{9}, ""));
    const std::vector<std::pair<IpcMessage, std::string>> cases = {
        {Echo{"hi"}, R"(Echo { text: "hi" })"},
        {GetAppPath{}, "GetAppPath"},
        {ReturnAppPath{"C:\\App\\"}, R"(ReturnAppPath { path: "C:\\App\\" })"},
        {GetActionList{"X:\\"}, R"(GetActionList { path: "X:\\" })"},
        {ReturnActionList{menu},
         R"(ReturnActionList { menu_config: MenuConfig { menu: "Docs", description: "", )"
         R"(icon: "", actions: [Action { name: "Lock", menu: "Lock", description: "d", )"
         R"(flags: ActionFlags(FILES | 0x8), icon: "" }] } })"},
        {ReturnActionList{}, R"(ReturnActionList { menu_config: MenuConfig { menu: "", )"
                             R"(description: "", icon: "", actions: [] } })"},
        {GetDriveStatus{"X:\\"}, R"(GetDriveStatus { drive: "X:\\" })"},
        {ReturnDriveStatus{"X:\\", true},
         R"(ReturnDriveStatus { drive: "X:\\", api_drive: true })"},
        {ReturnDriveStatus{"Y:\\", false},
         R"(ReturnDriveStatus { drive: "Y:\\", api_drive: false })"},
        {TriggerAction{"Open", {"X:\\a.txt", "X:\\b"}},
         R"(TriggerAction { action_name: "Open", paths: ["X:\\a.txt", "X:\\b"] })"},
        {TriggerAction{"Open", {}}, R"(TriggerAction { action_name: "Open", paths: [] })"},
        {TriggerAcknowledge{"Open"}, R"(TriggerAcknowledge { action_name: "Open" })"},
        {RequestList{"l"}, R"(RequestList { list_name: "l" })"},
        {ReturnList{{"a"}}, R"(ReturnList { list: ["a"] })"},
        {ErrorStatus{"Drive X:\\ is gone"}, R"(ErrorStatus { error: "Drive X:\\ is gone" })"},
    };
    for (const auto& [message, text] : cases) {
        EXPECT_EQ(diagnostic_text(message), text);
    }
}

}  // namespace
}  // namespace ipc
