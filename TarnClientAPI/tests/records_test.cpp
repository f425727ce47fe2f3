// Reading the payload records and enumerations, and the reply bodies that hold them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tarnclientapi/records.hpp"
#include "tarnclientapi/reply_value.hpp"
#include "tarnclientapi/response.hpp"
#include "test_bytes.hpp"

namespace api {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A case: the JSON of one value, and the record read from it or a part of the failure text.
template <class T>
struct Case {
    std::string_view json;
    // Either the record expected, or a part of the failure text.
    std::variant<T, std::string_view> expected;
};

// Each JSON text is parsed into a value and then given to the reader. A record is compared with
// ==, and a failure is checked by substring. Readers work on parsed values, so their faults never
// carry a position.
template <class T, class Reader>
void check(const std::vector<Case<T>>& cases, Reader read) {
    for (const Case<T>& c : cases) {
        auto doc = parse_json_value(c.json);
        ASSERT_TRUE(doc.has_value()) << c.json << ": " << doc.error().text();
        auto result = read(doc->root());
        if (const T* want = std::get_if<T>(&c.expected)) {
            ASSERT_TRUE(result.has_value()) << c.json << ": " << result.error().text();
            EXPECT_TRUE(*result == *want) << c.json;
        } else {
            ASSERT_FALSE(result.has_value()) << c.json;
            EXPECT_THAT(result.error().text(), HasSubstr(std::get<std::string_view>(c.expected)))
                << c.json;
            EXPECT_THAT(result.error().text(), Not(HasSubstr(" at line "))) << c.json;
        }
    }
}

TEST(Records, ServerAction) {
    // In the array form a ClientUIAction has four elements in order: action, title, text and
    // level.
    const ClientUIAction yes_no{UIAction::YesNoDialog, "T", "X", MessageLevel::Warn};
    // Flags stay as texts, so "?" is kept. Null for an optional member gives an empty optional. A
    // repeated field fails. A bare string is no struct, and a bad element is reported before a
    // short length.
    check<ServerAction>(
        {
            {R"({"name":"Archive","description":"","flags":[]})",
             ServerAction{"Archive", "", {}, std::nullopt, std::nullopt}},
            // Unknown pairs, "type" among them, are skipped without looking at their values.
            {R"({"type":"ServerAction","name":"A","x":1e-5,"description":"d","y":[{}],"flags":["FILES","?"]})",
             ServerAction{"A", "d", {"FILES", "?"}, std::nullopt, std::nullopt}},
            {R"({"name":"A","description":"d","flags":[],"icon":null,"ui_action":null})",
             ServerAction{"A", "d", {}, std::nullopt, std::nullopt}},
            {R"(["A","d",["FOLDERS"],["YesNoDialog","T","X","Warn"],["Custom",-1,"lib.dll"]])",
             ServerAction{
                 "A", "d", {"FOLDERS"}, yes_no, ActionIcon{IconType::Custom, -1, "lib.dll"}}},
            {R"({"name":"A","description":"d","flags":[],"icon":{}})", "missing field `icon_type`"},
            {R"({"name":"A","description":"d","flags":[],"icon":true})",
             "invalid type: boolean `true`, expected struct ActionIcon"},
            {R"({})", "missing field `name`"},
            {R"({"name":"A"})", "missing field `description`"},
            {R"({"name":"A","description":"d","flags":7})",
             "invalid type: integer `7`, expected a sequence"},
            {R"({"name":"A","description":"d","flags":"FILES"})", "expected a sequence"},
            {R"({"name":"A","description":"d","flags":["FILES",1]})",
             "invalid type: integer `1`, expected a string"},
            {R"({"name":null,"description":"d","flags":[]})",
             "invalid type: null, expected a string"},
            {R"({"name":"A","description":"d","flags":[],"ui_action":[]})",
             "invalid length 0, expected struct ClientUIAction with 4 elements"},
            {R"({"name":"A","name":"B","description":"d","flags":[]})", "duplicate field `name`"},
            {R"("A")", "expected struct ServerAction"},
            // Elements are read before the length is judged.
            {R"(["A","d",7])", "expected a sequence"},
        },
        read_server_action);
}

TEST(Records, ActionIcon) {
    // The index must be a JSON integer within the i32 range, so 3.0, 1e2 and -0 are rejected. An
    // enum is either a case-sensitive word or a one-pair object whose value is null or {}. In the
    // array form all 3 elements are needed, and a bad element is reported before trailing ones.
    check<ActionIcon>(
        {
            {R"({"icon_type":"App","icon_index":2147483647})",
             ActionIcon{IconType::App, 2147483647, std::nullopt}},
            {R"({"icon_type":"Shell","icon_index":-2147483648,"icon_lib":null})",
             ActionIcon{IconType::Shell, -2147483647 - 1, std::nullopt}},
            {R"({"icon_type":"Custom","icon_index":5,"icon_lib":""})",
             ActionIcon{IconType::Custom, 5, ""}},
            {R"({"icon_type":{"Shell":null},"icon_index":0})",
             ActionIcon{IconType::Shell, 0, std::nullopt}},
            {R"({"icon_type":{"Shell":{}},"icon_index":0})",
             ActionIcon{IconType::Shell, 0, std::nullopt}},
            {R"(["Custom",-1,"C:\\Icons\\lib.dll"])",
             ActionIcon{IconType::Custom, -1, "C:\\Icons\\lib.dll"}},
            {R"(["App",0,null])", ActionIcon{IconType::App, 0, std::nullopt}},
            {R"(["App",0])", "invalid length 2, expected struct ActionIcon with 3 elements"},
            {R"(["App",0,null,7])", "trailing elements"},
            {R"(["App",0,7,7])", "expected a string"},
            {R"({"icon_type":"App","icon_index":2147483648})",
             "invalid value: integer `2147483648`, expected i32"},
            {R"({"icon_type":"App","icon_index":-2147483649})",
             "invalid value: integer `-2147483649`, expected i32"},
            {R"({"icon_type":"App","icon_index":3.0})", "floating point `3`, expected i32"},
            {R"({"icon_type":"App","icon_index":1e2})", "expected i32"},
            {R"({"icon_type":"App","icon_index":-0})", "floating point `-0`, expected i32"},
            {R"({"icon_type":"App","icon_index":"1"})", "expected i32"},
            {R"({"icon_type":{"Shell":1},"icon_index":0})",
             "invalid type: integer `1`, expected unit variant IconType::Shell"},
            {R"({"icon_type":{"Shell":{"a":null}},"icon_index":0})",
             "unit variant IconType::Shell"},
            {R"({"icon_type":{},"icon_index":0})", "map with 0 pairs"},
            {R"({"icon_type":{"App":null,"Shell":null},"icon_index":0})", "map with 2 pairs"},
            {R"({"icon_type":2,"icon_index":0})", "expected enum IconType"},
            {R"({"icon_type":"shell","icon_index":0})",
             "unknown variant `shell` of enum IconType, expected one of `App`, `Shell`, `Custom`"},
            // The word is judged before the pair's value.
            {R"({"icon_type":{"Nope":1},"icon_index":0})", "unknown variant `Nope`"},
            {R"({"icon_type":"App","icon_index":0,"icon_lib":null,"icon_lib":null})",
             "duplicate field `icon_lib`"},
        },
        read_action_icon);
}

TEST(Records, ClientUIActionNotificationAndPathStatus) {
    // Members may come in any order. MessageLevel words are case-sensitive, and the level has no
    // default.
    check<ClientUIAction>(
        {
            {R"(["YesNoDialog","Title","Text","Warn"])",
             ClientUIAction{UIAction::YesNoDialog, "Title", "Text", MessageLevel::Warn}},
            {R"({"message_level":"Error","text":"","title":"","action":"CheckInDialog"})",
             ClientUIAction{UIAction::CheckInDialog, "", "", MessageLevel::Error}},
            {R"({"action":"MessageDialog","title":"","text":"","message_level":"info"})",
             "unknown variant `info` of enum MessageLevel, expected one of `Info`, `Warn`, "
             "`Error`"},
            {R"({"action":"MessageDialog","title":"","text":""})", "missing field `message_level`"},
        },
        read_client_ui_action);
    // A repeated field fails even when its first value was null.
    check<NotificationAction>(
        {
            {R"({"title":"T","text":"X"})", NotificationAction{"T", "X"}},
            {R"({"title":null,"title":"T","text":"X"})", "duplicate field `title`"},
            {R"({"title":"T","title":"U","text":"X"})", "duplicate field `title`"},
        },
        read_notification_action);
    // status must be a JSON boolean; 1, null and "true" are all rejected.
    check<PathStatusInfo>(
        {
            {R"({"path":"\\a","status":true})", PathStatusInfo{"\\a", true, std::nullopt}},
            {R"({"path":"\\a","status":false,"add_info":"x"})", PathStatusInfo{"\\a", false, "x"}},
            {R"({"path":"\\a","status":1})", "invalid type: integer `1`, expected a boolean"},
            {R"({"path":"\\a","status":null})", "invalid type: null, expected a boolean"},
            {R"({"path":"\\a","status":"true"})", "expected a boolean"},
        },
        read_path_status_info);
}

TEST(Records, EnumerationReaders) {
    // Each enumeration accepts a word or a one-pair object, and word() gives back the exact
    // variant text.
    check<UIAction>({{R"("OkCancelDialog")", UIAction::OkCancelDialog},
                     {R"({"MessageDialog":{}})", UIAction::MessageDialog},
                     {R"("okcanceldialog")", "unknown variant"},
                     {"null", "expected enum UIAction"}},
                    read_ui_action);
    check<IconType>({{R"("Custom")", IconType::Custom}}, read_icon_type);
    check<MessageLevel>({{R"({"Warn":null})", MessageLevel::Warn}}, read_message_level);
    EXPECT_EQ(word(IconType::Shell), "Shell");
    EXPECT_EQ(word(UIAction::CheckInDialog), "CheckInDialog");
    EXPECT_EQ(word(MessageLevel::Error), "Error");
}

// One reply mixes both forms: the first action is an object and the second an array whose
// ui_action is an object and whose icon is null. Newlines inside the reply are whitespace.
TEST(Records, GetApiInfoReplyReadsNestedRecordsOrNothing) {
    const std::string_view good = R"({"type":"GetApiInfo","server_version":"2.1",
        "supported_requests":["GetApiInfo","RunAction"],"menu_name":"Tarn","menu_desc":"Menu",
        "menu_icon":{"icon_type":"Shell","icon_index":4},
        "actions":[{"name":"A","description":"a","flags":["FILES"]},
                   ["B","b",[],{"action":"MessageDialog","title":"t","text":"x","message_level":"Info"},null]]})";
    auto reply = decode_response(test::bytes_of(good));
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    const auto& info = std::get<response::GetApiInfo>(*reply);
    EXPECT_EQ(info.server_version, "2.1");
    EXPECT_EQ(info.supported_requests, (std::vector<std::string>{"GetApiInfo", "RunAction"}));
    EXPECT_EQ(info.menu_icon, (ActionIcon{IconType::Shell, 4, std::nullopt}));
    ASSERT_EQ(info.actions.size(), 2u);
    EXPECT_EQ(info.actions[1].ui_action->text, "x");

    // The second action lacks "flags": the whole reply fails.
    const std::string_view bad = R"({"type":"GetApiInfo","server_version":"2.1",
        "supported_requests":[],"menu_name":"Tarn","menu_desc":"Menu",
        "actions":[{"name":"A","description":"a","flags":[]},{"name":"B","description":"b"}]})";
    auto failed = decode_response(test::bytes_of(bad));
    ASSERT_FALSE(failed.has_value());
    EXPECT_THAT(failed.error().text(), HasSubstr("missing field `flags`"));
    // A nested record's fault is a body fault, so it too carries no position.
    EXPECT_THAT(failed.error().text(), Not(HasSubstr(" at line ")));
}

}  // namespace
}  // namespace api
