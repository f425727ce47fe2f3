// Reading replies: the envelope, the JSON syntax, number classes, nesting, trailing bytes and
// the positions named by faults.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tarnclientapi/reply_value.hpp"
#include "tarnclientapi/response.hpp"
#include "test_bytes.hpp"

namespace api {
namespace {

using test::bytes_of;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kActionResult =
    R"({"type":"ActionResult","status":"OK","client_action":"NOACTION","refresh_original":true})";

std::expected<ApiResponse, ClientApiError> decode(std::string_view text) {
    return decode_response(bytes_of(text));
}

// Returns the error text, or empty text when the reply was accepted, in which case the failure is
// recorded as well.
std::string failure(std::string_view text) {
    auto reply = decode(text);
    EXPECT_FALSE(reply.has_value()) << "accepted: " << text;
    return reply ? std::string() : reply.error().text();
}

// The outer object is one level, so the depth is arrays + 1: nested(126) has 127 levels and
// passes, while nested(127) has 128 and fails.
std::string nested(std::size_t arrays) {
    return R"({"type":"Success","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

TEST(DecodeResponse, ReadsActionResultExample) {
    // 88 bytes, so the first trailing byte after it is column 89.
    ASSERT_EQ(kActionResult.size(), 88u);
    // Spaces, tabs, CR and LF before and after the reply are skipped as whitespace.
    for (const std::string& text : {std::string(kActionResult), std::string(kActionResult) + "\r\n",
                                    " \t\r\n" + std::string(kActionResult) + " \t"}) {
        auto reply = decode(text);
        ASSERT_TRUE(reply.has_value()) << reply.error().text();
        const auto& result = std::get<response::ActionResult>(*reply);
        EXPECT_EQ(result.status, "OK");
        EXPECT_EQ(result.client_action, "NOACTION");
        // Members that are absent come out empty, and status and client_action stay as texts.
        EXPECT_FALSE(result.parameters.has_value());
        EXPECT_TRUE(result.refresh_original);
        EXPECT_FALSE(result.ui_action.has_value());
        EXPECT_FALSE(result.notify_action.has_value());
    }
}

TEST(DecodeResponse, ReadsEveryForm) {
    struct Case {
        std::string_view text;
        ApiResponse expected;
    };
    // In the object form member order does not matter. In the array form members go by position,
    // where null gives an empty optional. Success skips every other member unread, even "Type".
    // Records inside a list may use either form.
    const Case cases[] = {
        {R"({"error_msg":"Locked","warning":false,"type":"Error"})",
         response::Error{"Locked", false}},
        {R"({"error_msg":"Locked","type":"Error","warning":true})",
         response::Error{"Locked", true}},
        {R"({"type":"Success","x":[1,{"a":null}],"status":5})", response::Success{}},
        {R"({"type":"Success","type2":1e5,"Type":"Error"})", response::Success{}},
        {R"(["Error","Locked",false])", response::Error{"Locked", false}},
        {R"(["Success"])", response::Success{}},
        {R"(["GetUrlForPath","http://a/b","alt"])", response::GetUrlForPath{"http://a/b", "alt"}},
        {R"({"type":"GetPathStatus","status_list":[{"path":"\\a","status":true},["\\b",false,"x"]]})",
         response::GetPathStatus{{{"\\a", true, std::nullopt}, {"\\b", false, "x"}}}},
        {R"(["GetApiInfo","1.2",["GetApiInfo"],"Menu","",null,[]])",
         response::GetApiInfo{"1.2", {"GetApiInfo"}, "Menu", "", std::nullopt, {}}},
        {R"({"type":"ActionResult","status":"ok","client_action":"OPENURL","parameters":[],"refresh_original":false,"notify_action":{"title":"t","text":"x"},"ui_action":null})",
         response::ActionResult{"ok", "OPENURL", std::vector<std::string>{}, false, std::nullopt,
                                NotificationAction{"t", "x"}}},
        // The kind name after its escapes are resolved.
        {R"({"t\u0079pe":"Succ\u0065ss"})", response::Success{}},
    };
    for (const Case& c : cases) {
        auto reply = decode(c.text);
        ASSERT_TRUE(reply.has_value()) << c.text << ": " << reply.error().text();
        EXPECT_EQ(*reply, c.expected) << c.text;
    }
}

TEST(DecodeResponse, NamesEachFault) {
    struct Case {
        std::string text;
        std::string_view fault;     // part of the error text
        std::string_view position;  // the text's ending; empty: no position at all
    };
    // The NUL is the 89th byte. It is not whitespace, so it counts as a trailing character.
    const std::string with_nul = std::string(kActionResult) + std::string(1, '\0');
    // Positions are 1-based. A missing kind is reported at the closing brace or bracket, and a bad
    // or unknown kind at its value. A repeated kind is reported at the second key, an escape fault
    // at its backslash, and an out-of-range number at its first character. The BOM, form feed and
    // no-break space are not whitespace.
    const Case cases[] = {
        {with_nul, "trailing characters", " at line 1 column 89"},
        {std::string(kActionResult) + " x", "trailing characters", " at line 1 column 90"},
        {"\xEF\xBB\xBF" + std::string(kActionResult), "", " at line 1 column 1"},
        {R"({"type":"success"})", "unknown kind `success`", " at line 1 column 9"},
        {R"({"Type":"Success"})", "missing kind member", " at line 1 column 18"},
        {R"({"status":"OK"})", "missing kind member", " at line 1 column 15"},
        {R"({"type":"Success","type":"Error"})", "repeated kind member", " at line 1 column 19"},
        {R"({"type":7})", "kind member `type` is not a string", " at line 1 column 9"},
        {R"({"type":null})", "kind member `type` is not a string", " at line 1 column 9"},
        {R"({"type":["Success"]})", "kind member `type` is not a string", " at line 1 column 9"},
        {R"([])", "missing kind member", " at line 1 column 2"},
        {R"([1])", "kind member `type` is not a string", " at line 1 column 2"},
        {"null", "not an object or an array", " at line 1 column 1"},
        {"  \"Success\"", "not an object or an array", " at line 1 column 3"},
        {"", "", " at line 1 column 1"},
        {"\t\n", "", " at line 2 column 1"},
        {R"({"type":"Success","x":{"y":1e400}})", "number out of range", " at line 1 column 28"},
        {R"({"type":"Success","x":-1e999})", "number out of range", " at line 1 column 23"},
        {R"({"type":"Success","x":10e308})", "number out of range", " at line 1 column 23"},
        {"{\n  \"type\": \"Success\",\n  \"x\": tru\n}", "Invalid value", " at line 3 column"},
        {"{\"type\":\"Success\",\r\n\"x\":\"\\q\"}", "escape", " at line 2 column 6"},
        {R"({"type":"Success",})", "", " at line 1 column 19"},
        {R"(["Success",])", "", " at line 1 column 12"},
        {R"({"type":"Success" "x":1})", "", " at line 1 column 19"},
        {R"({"type":"Success","x":01})", "", " at line 1 column"},
        {R"({"type":"Success","x":1.})", "", " at line 1 column"},
        {R"({"type":"Success","x":"a)"
         "\x01"
         R"("})",
         "", " at line 1 column 25"},
        {R"({"type":"Success","x":"\ud800"})", "surrogate", " at line 1 column 24"},
        {R"({"type":"Success","x":"ab\udc00"})", "surrogate", " at line 1 column 26"},
        {R"({"type":"Success","\udfff":1})", "surrogate", " at line 1 column 20"},
        {R"({"type":"Success","x":"\ud800\u0041"})", "surrogate", " at line 1 column 24"},
        {"{\"type\":\"Success\",\"x\":\"\xC3\"}", "encoding", " at line 1 column"},
        {"{\"type\":\"Success\",\"x\":\"\xED\xA0\x80\"}", "encoding", " at line 1 column"},
        {"\f" + std::string(kActionResult), "", " at line 1 column 1"},
        {"\xC2\xA0" + std::string(kActionResult), "", " at line 1 column 1"},
        {"tru", "Invalid value", " at line 1 column"},
        {nested(127), "nesting too deep", " at line 1 column 149"},
        {R"({"type":"GetApiInfo"})", "missing field `server_version`", ""},
        {R"({"type":"Error","error_msg":"x","warning":1})",
         "invalid type: integer `1`, expected a boolean", ""},
        {R"(["Success",1])", "trailing elements", ""},
        {R"(["Error","Locked"])", "invalid length 1", ""},
        {R"({"type":"Error","error_msg":"x","warning":false,"warning":true})",
         "duplicate field `warning`", ""},
    };
    // Faults found while reading the body come after the syntax pass and carry no position; syntax
    // faults end with their position.
    for (const Case& c : cases) {
        const std::string text = failure(c.text);
        EXPECT_THAT(text, HasSubstr(c.fault)) << c.text;
        if (c.position.empty()) {
            EXPECT_THAT(text, Not(HasSubstr(" at line "))) << c.text;
        } else if (c.position.ends_with("column")) {
            EXPECT_THAT(text, HasSubstr(c.position)) << c.text;
        } else {
            EXPECT_THAT(text, EndsWith(c.position)) << c.text;
        }
    }
}

// The whole reply is parsed first, and the kind member is judged as soon as it is met.
// Missing-kind and body faults come after the parse, and trailing bytes after the body.
TEST(DecodeResponse, ReportsTheFirstFaultMet) {
    struct Case {
        std::string_view text;
        std::string_view fault;
    };
    const Case cases[] = {
        // A syntax fault anywhere in the object comes before the missing kind.
        {R"({"x":tru})", "Invalid value"},
        // The unknown kind comes before a later syntax fault.
        {R"({"type":"Nope","x":tru})", "unknown kind"},
        // A syntax fault before the kind member comes first.
        {R"({"x":tru,"type":"Nope"})", "Invalid value"},
        // A repeated kind member fails at once, before later faults.
        {R"({"type":"Success","type":"Nope","x":tru})", "repeated kind member"},
        // A syntax fault later in the reply comes before a fault of the body.
        {R"({"type":"GetApiInfo","x":tru})", "Invalid value"},
        // A fault of the body comes before trailing characters.
        {R"({"type":"GetApiInfo"} x)", "missing field `server_version`"},
        // A scalar is read whole before the reply fails as no object.
        {R"("abc)", "quotation mark"},
        {"null x", "not an object or an array"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(failure(c.text), HasSubstr(c.fault)) << c.text;
    }
}

// The reply's own object or array counts toward the limit: 127 levels pass and the 128th fails.
TEST(DecodeResponse, NestingLimitCountsTheReplyItself) {
    EXPECT_TRUE(decode(nested(126)).has_value());
    // Objects count like arrays.
    std::string objects = R"({"type":"Success","x":)";
    for (int i = 0; i < 126; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(126, '}') + "}";
    EXPECT_TRUE(decode(objects).has_value());
    // The array form: the reply array is the first level.
    const std::string deep_array =
        "[\"Error\",\"x\"," + std::string(127, '[') + std::string(127, ']') + "]";
    // The prefix `["Error","x",` is 13 bytes, so the 127th '[' sits at column 140, the 128th
    // level.
    EXPECT_THAT(failure(deep_array), HasSubstr("nesting too deep at line 1 column 140"));
}

// Replies up to 4096 bytes are read whole. Cutting a longer one at 4096 leaves its string
// unclosed.
TEST(DecodeResponse, ReplyOfFullBufferIsReadAndCutOneFails) {
    const std::string head = R"({"type":"Error","error_msg":")";
    const std::string tail = R"(","warning":false})";
    // The head is 29 bytes and the tail 18, so the message holds 4049 'm's.
    const std::string exact = head + std::string(4096 - head.size() - tail.size(), 'm') + tail;
    ASSERT_EQ(exact.size(), 4096u);
    EXPECT_TRUE(decode(exact).has_value());
    const std::string longer = head + std::string(5000, 'm') + tail;
    EXPECT_THAT(failure(longer.substr(0, 4096)), HasSubstr("quotation mark"));
}

// Values as the reader keeps them: number classes, texts, repeated keys in document order.
TEST(ParseJsonValue, ClassifiesNumbers) {
    // An integer that fits uint64 is kept as uint64, and a negative one that fits int64 as int64.
    // Anything beyond those ranges, with a fraction or exponent, or written "-0" becomes a double;
    // an underflow such as 1e-400 becomes a zero that keeps its sign.
    auto doc = parse_json_value(
        "[0,18446744073709551615,18446744073709551616,-1,-9223372036854775808,"
        "-9223372036854775809,-0,1.5,1e2,3.0,1e-400,-1e-400,-0.0]");
    ASSERT_TRUE(doc.has_value()) << doc.error().text();
    const auto& a = std::get<ReplyArray>(doc->root().value);
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(std::get<std::uint64_t>(a[0].value), 0u);
    EXPECT_EQ(std::get<std::uint64_t>(a[1].value), 18446744073709551615u);
    EXPECT_DOUBLE_EQ(std::get<double>(a[2].value), 18446744073709551616.0);
    EXPECT_EQ(std::get<std::int64_t>(a[3].value), -1);
    EXPECT_EQ(std::get<std::int64_t>(a[4].value), INT64_MIN);
    EXPECT_DOUBLE_EQ(std::get<double>(a[5].value), -9223372036854775809.0);
    ASSERT_TRUE(std::holds_alternative<double>(a[6].value));
    EXPECT_TRUE(std::signbit(std::get<double>(a[6].value)));
    EXPECT_EQ(std::get<double>(a[7].value), 1.5);
    EXPECT_EQ(std::get<double>(a[8].value), 100.0);
    EXPECT_EQ(std::get<double>(a[9].value), 3.0);
    EXPECT_EQ(std::get<double>(a[10].value), 0.0);
    EXPECT_TRUE(std::signbit(std::get<double>(a[11].value)));
    EXPECT_TRUE(std::signbit(std::get<double>(a[12].value)));
}

// The largest double, 1.7976931348623157e308, written out in full.
constexpr std::string_view kMaxDoubleInFull =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
    "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
    "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
    "168738177180919299881250404026184124858368";

// Numbers in range whatever the size of their exponent or integer part: a zero significand is a
// zero, and a long integer part is judged by its value, not by its length.
TEST(ParseJsonValue, ReadsEveryNumberInRange) {
    // 309 digits: the integer part of the largest double.
    ASSERT_EQ(kMaxDoubleInFull.size(), 309u);
    const std::string max(kMaxDoubleInFull);
    struct Case {
        std::string text;
        double value;
    };
    // A zero significand stays zero, with its sign, under any exponent, even one past the int
    // range. max + "e-300" is about 1.797e8, 1 with 400 zeros and e-300 is 1e100, and 0.000001e313
    // is 1e307.
    const Case cases[] = {
        {"0e400", 0.0},
        {"-0.0e999", -0.0},
        {"0E+309", 0.0},
        {"-0e99999999999999999999", -0.0},
        {"0.000e2147483648", 0.0},
        {max, std::numeric_limits<double>::max()},
        {"-" + max, -std::numeric_limits<double>::max()},
        {max + ".0", std::numeric_limits<double>::max()},
        {max + "e-300", 1.7976931348623157e8},
        {"1" + std::string(400, '0') + "e-300", 1e100},
        {"0.000001e313", 1e307},
    };
    for (const Case& c : cases) {
        auto doc = parse_json_value("[" + c.text + "]");
        if (!doc) {
            ADD_FAILURE() << c.text << ": " << doc.error().text();
            continue;
        }
        const auto& a = std::get<ReplyArray>(doc->root().value);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_TRUE(std::holds_alternative<double>(a[0].value)) << c.text;
        const double d = std::get<double>(a[0].value);
        EXPECT_DOUBLE_EQ(d, c.value) << c.text;
        EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << c.text;
    }
    // In a reply, with a real overflow after such a zero: the overflow is named where it stands.
    EXPECT_TRUE(decode(R"({"type":"Success","x":0e400,"y":-0.0e999})").has_value());
    // Twenty-two bytes of prefix and `[0e400,` put the number at column 30. Ten times the maximum
    // overflows.
    EXPECT_THAT(failure(R"({"type":"Success","x":[0e400,)" + max + "0]}"),
                HasSubstr("number out of range at line 1 column 30"));
    // One followed by 400 zeros is 1e400, too large even though its exponent is unwritten.
    EXPECT_THAT(failure(R"({"type":"Success","x":[0e400,1)" + std::string(400, '0') + "]}"),
                HasSubstr("number out of range at line 1 column 30"));
    // 0.1e310 is 1e309, past the largest double.
    EXPECT_THAT(failure(R"({"type":"Success","x":[0e400,0.1e310]})"),
                HasSubstr("number out of range at line 1 column 30"));
    // A zero with a large exponent does not hide a later syntax fault.
    EXPECT_THAT(failure(R"({"type":"Success","x":[0e400,01]})"), HasSubstr(" at line 1 column"));
}

// Unlike record readers, plain values keep repeated keys, with each occurrence in document order.
TEST(ParseJsonValue, KeepsMembersInOrderAndResolvesEscapes) {
    auto doc = parse_json_value(
        R"({"b":1,"a":"x\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000y","b":[true,false,null],"type":{}})");
    ASSERT_TRUE(doc.has_value()) << doc.error().text();
    const auto& o = std::get<ReplyObject>(doc->root().value);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0].key, "b");
    EXPECT_EQ(o[1].key, "a");
    EXPECT_EQ(std::get<std::string_view>(o[1].value.value),
              std::string_view("x\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\0y", 17));
    EXPECT_EQ(o[2].key, "b");
    const auto& b = std::get<ReplyArray>(o[2].value.value);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(std::get<bool>(b[0].value), true);
    EXPECT_EQ(std::get<bool>(b[1].value), false);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(b[2].value));
    // Inside values, "type" is an ordinary key.
    EXPECT_EQ(o[3].key, "type");
    EXPECT_TRUE(std::get<ReplyObject>(o[3].value.value).empty());
}

}  // namespace
}  // namespace api
