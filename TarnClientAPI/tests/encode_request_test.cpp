// Writing requests as compact JSON.

#include <gtest/gtest.h>

#include "tarnclientapi/request.hpp"
#include "tarnclientapi/response.hpp"
#include "test_bytes.hpp"

namespace api {
namespace {

// "type" always comes first and the other members follow in a fixed order. Backslashes are
// doubled. A nullopt parameters member is left out, while an empty vector is written as [].
TEST(EncodeRequest, WritesEachKindCompactly) {
    struct Case {
        ApiRequest request;
        std::string_view json;
    };
    const Case cases[] = {
        {request::GetApiInfo{"0.2.0"}, R"({"type":"GetApiInfo","client_version":"0.2.0"})"},
        {request::RunAction{"Archive", {"\\Docs\\a.txt", "\\Docs\\b.txt"}, std::nullopt},
         R"({"type":"RunAction","action":"Archive","relative_paths":["\\Docs\\a.txt","\\Docs\\b.txt"]})"},
        {request::RunAction{"A", {}, std::vector<std::string>{}},
         R"({"type":"RunAction","action":"A","relative_paths":[],"parameters":[]})"},
        {request::RunAction{"A", {"\\x"}, std::vector<std::string>{"p", "q"}},
         R"({"type":"RunAction","action":"A","relative_paths":["\\x"],"parameters":["p","q"]})"},
        {request::GetUrlForPath{"\\a b"}, R"({"type":"GetUrlForPath","relative_path":"\\a b"})"},
        {request::GetPathStatus{{"\\a"}, "lock"},
         R"({"type":"GetPathStatus","relative_paths":["\\a"],"check_type":"lock"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode_request(c.request), c.json);
    // The GetApiInfo request is 46 bytes, the same text the file tests expect to be sent.
    EXPECT_EQ(encode_request(request::GetApiInfo{"0.2.0"}).size(), 46u);
}

TEST(EncodeRequest, EscapesOnlyQuoteBackslashAndControls) {
    const std::string text = std::string("q\"b\\t\tn\nr\rb\bf\f") + '\x01' + '\x1f' +
                             std::string(1, '\0') + "/\x7f\xC3\xA9\xF0\x9F\x98\x80";
    const std::string json = encode_request(request::GetUrlForPath{text});
    EXPECT_EQ(
        json,
        "{\"type\":\"GetUrlForPath\",\"relative_path\":"
        "\"q\\\"b\\\\t\\tn\\nr\\rb\\bf\\f\\u0001\\u001f\\u0000/\x7f\xC3\xA9\xF0\x9F\x98\x80\"}");
}

// Every byte from 0x01 to 0x7f is written and then read back unchanged.
TEST(EncodeRequest, ReaderReadsWhatTheWriterWrote) {
    std::string all_bytes;
    for (int c = 1; c < 0x80; ++c)
        all_bytes += static_cast<char>(c);
    const std::string json = encode_request(request::GetUrlForPath{all_bytes});
    // Read it back as a GetUrlForPath reply of the same shape.
    std::string reply = json;
    // 13 is the length of "relative_path". alt_url is added before the final brace so the reply
    // has both members.
    reply.replace(reply.find("relative_path"), 13, "url");
    reply.insert(reply.size() - 1, R"(,"alt_url":"")");
    auto decoded = decode_response(test::bytes_of(reply));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    EXPECT_EQ(std::get<response::GetUrlForPath>(*decoded).url, all_bytes);
}

}  // namespace
}  // namespace api
