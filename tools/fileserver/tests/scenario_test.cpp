/*
 * Tests the scenario reader and the fake file server built on it. parse_scenario turns a JSON
 * scenario into a value or an error text. answer maps one request line to the reply that scenario
 * dictates. shape_reply then applies the reply-shaping faults to a finished reply. The tests check
 * each request path, the fault fields, every kind of malformed scenario, and the padding and
 * truncation that shape_reply performs.
 */
#include "scenario.hpp"

#include <gtest/gtest.h>

namespace {

using fileserver::answer;
using fileserver::parse_scenario;
using fileserver::shape_reply;

// Covers every section once: the api_info result, four actions in each reply form (result, error
// with warning, whole reply, raw bytes), one request entry, and all five fault fields.
const char* kScenario = R"({
  "api_info": {"result": {"server_version": "2.1", "menu_name": "T"}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "NOACTION"}},
    "Locked": {"error": "File is locked", "warning": true},
    "Whole": {"reply": ["Success"]},
    "Bytes": {"raw": "not json\u0000"}
  },
  "requests": {"GetUrlForPath": {"result": {"url": "https://x/", "alt_url": ""}}},
  "faults": {"fail_writes": 2, "empty_reply": true, "reply_size": 100, "broken_json": true,
             "delay_ms": 5}
})";

// As the cases show, the request's "type" picks the section and RunAction looks its "action" up by
// name, whatever the key order. A result object is emitted after a leading "type" (GetApiInfo,
// ActionResult or the request's own type). An error becomes type Error with warning defaulting to
// false. "reply" is sent as its JSON and "raw" as the bytes themselves.
TEST(Scenario, RepliesPerRequest) {
    const auto s = parse_scenario(kScenario);
    ASSERT_TRUE(s) << s.error();
    const struct {
        const char* request;
        // A std::string rather than const char*, so the raw case can keep its embedded NUL: the
        // expected reply is 9 bytes, not 8.
        std::string reply;
    } cases[] = {
        {R"({"type":"GetApiInfo","client_version":"0.2.0"})",
         R"({"type":"GetApiInfo","server_version":"2.1","menu_name":"T"})"},
        {R"({"type":"RunAction","action":"Archive","relative_paths":[]})",
         R"({"type":"ActionResult","status":"OK","client_action":"NOACTION"})"},
        {R"({"action":"Locked","type":"RunAction"})",
         R"({"type":"Error","error_msg":"File is locked","warning":true})"},
        {R"({"type":"RunAction","action":"Whole"})", R"(["Success"])"},
        {R"({"type":"RunAction","action":"Bytes"})", std::string("not json\0", 9)},
        {R"({"type":"RunAction","action":"Nope"})",
         R"({"type":"Error","error_msg":"Unknown action: Nope","warning":false})"},
        {R"({"type":"GetUrlForPath","relative_path":"\\a"})",
         R"({"type":"GetUrlForPath","url":"https://x/","alt_url":""})"},
        {R"({"type":"GetPathStatus"})",
         R"({"type":"Error","error_msg":"Unsupported request: GetPathStatus","warning":false})"},
        {R"({"type":"RunAction"})",
         R"({"type":"Error","error_msg":"Bad request","warning":false})"},
        {"not json", R"({"type":"Error","error_msg":"Bad request","warning":false})"},
    };
    // Streams the request on failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(answer(*s, c.request), c.reply) << c.request;

    // The faults are only read back here; the answers above are unaffected by them, even with
    // empty_reply set.
    EXPECT_EQ(s->faults.fail_writes, 2u);
    EXPECT_TRUE(s->faults.empty_reply);
    EXPECT_EQ(s->faults.reply_size, 100u);
    EXPECT_TRUE(s->faults.broken_json);
    EXPECT_EQ(s->faults.delay_ms, 5u);
}

// An empty object is a valid scenario; with no api_info section, GetApiInfo gets an Error reply
// instead of a default.
TEST(Scenario, WithoutApiInfoGetApiInfoIsAnError) {
    const auto s = parse_scenario("{}");
    ASSERT_TRUE(s);
    EXPECT_EQ(answer(*s, R"({"type":"GetApiInfo"})"),
              R"({"type":"Error","error_msg":"No API information","warning":false})");
}

// Each case must fail, and its error must contain the fragment. Errors name their path, as in
// "actions.A:". An entry needs exactly one reply form, so an empty api_info and one with both
// result and error both fail. Negative counts and non-boolean flags are rejected as well.
TEST(Scenario, RejectsMalformedScenarios) {
    const struct {
        const char* json;
        const char* says;
    } cases[] = {
        {"{", "offset"},
        {"[]", "JSON object"},
        {R"({"api_inf": {}})", "unknown key api_inf"},
        {R"({"api_info": {}})", "exactly one"},
        {R"({"api_info": {"result": {}, "error": "x"}})", "exactly one"},
        {R"({"api_info": {"result": 1}})", "result must be an object"},
        {R"({"actions": {"A": {"error": 5}}})", "actions.A: error must be a string"},
        {R"({"actions": {"A": {"raw": 5}}})", "raw must be a string"},
        {R"({"actions": {"A": {"error": "x", "warning": 1}}})", "warning"},
        {R"({"actions": {"A": {"result": {}, "extra": 1}}})", "unknown key extra"},
        {R"({"actions": []})", "actions must be an object"},
        {R"({"faults": {"fail_writes": -1}})", "fail_writes must be a count"},
        {R"({"faults": {"empty_reply": 1}})", "empty_reply must be true or false"},
        {R"({"faults": {"slow": 1}})", "unknown key slow"},
    };
    for (const auto& c : cases) {
        const auto s = parse_scenario(c.json);
        ASSERT_FALSE(s) << c.json;
        // A substring match, so a message may carry more context than the fragment, such as the
        // offset of a JSON syntax error.
        EXPECT_NE(s.error().find(c.says), std::string::npos) << c.json << " -> " << s.error();
    }
}

TEST(Scenario, ShapedReplies) {
    const std::string reply = R"({"type":"Success"})";
    fileserver::Faults f;
    // Default Faults leave the reply untouched.
    EXPECT_EQ(shape_reply(reply, f), reply);

    // The padding adds `,"padding":"` plus filler plus `"` before the closing brace, 13 bytes at
    // least. For this 18-byte reply, size 31 is the smallest that works, with empty filler; 4096
    // and 5000 need longer filler.
    for (std::size_t size : {std::size_t{4096}, std::size_t{5000}, reply.size() + 13}) {
        f.reply_size = size;
        const std::string grown = shape_reply(reply, f);
        // The result must hit the requested size exactly, not merely exceed it.
        EXPECT_EQ(grown.size(), size);
        EXPECT_TRUE(grown.starts_with(R"({"type":"Success","padding":")")) << grown;
        EXPECT_TRUE(grown.ends_with("\"}"));
    }
    f.reply_size = reply.size() + 12;  // too small to hold the filler: unchanged
    EXPECT_EQ(shape_reply(reply, f), reply);
    // Reset, so the next checks see broken_json alone.
    f.reply_size = 0;

    f.broken_json = true;
    // Here broken_json drops the final closing brace, and an empty reply stays empty.
    EXPECT_EQ(shape_reply(reply, f), R"({"type":"Success")");
    EXPECT_EQ(shape_reply("", f), "");
}

}  // namespace
