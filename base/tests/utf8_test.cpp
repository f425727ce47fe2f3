// UTF-8 checking, decoding and the lossy reading, each rule on one table of byte sequences.

#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string lossy;  // the lossy reading
};

// Every well-formed text reads as itself; the rest as the lossy reading says.
const Case kCases[] = {
    {"empty", "", true, ""},
    {"ascii", "X:\\Docs\\a.txt", true, "X:\\Docs\\a.txt"},
    {"long ascii then two bytes", std::string(40, 'a') + "\xC3\xA9", true,
     std::string(40, 'a') + "\xC3\xA9"},
    {"NUL kept", std::string("a\0b", 3), true, std::string("a\0b", 3)},
    {"two, three and four bytes", "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80", true,
     "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80"},
    {"largest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
    {"last before surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
    {"stray continuation", "a\x80", false, "a" + kFffd},
    {"FF", "\xFF", false, kFffd},
    {"overlong slash: two parts", "\xC0\xAF", false, kFffd + kFffd},
    {"overlong three bytes", "\xE0\x80\x80", false, kFffd + kFffd + kFffd},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, kFffd + kFffd + kFffd + kFffd},
    {"surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
    {"F5 lead", "\xF5\x80", false, kFffd + kFffd},
    {"cut by the end: one part", "ab\xE2\x82", false, "ab" + kFffd},
    {"cut four bytes then ascii", "\xF0\x9F\x98z", false, kFffd + "z"},
    {"cut after eight ascii bytes", "abcdefgh\xE2\x82", false, "abcdefgh" + kFffd},
    {"bad second byte keeps it", "\xE2(\xA1", false, kFffd + "(" + kFffd},
    {"good after bad", "\xC3\xC3\xA9", false, kFffd + "\xC3\xA9"},
    {"bad after a long ascii run", "\xC3\xA9" + std::string(16, 'a') + "\x80", false,
     "\xC3\xA9" + std::string(16, 'a') + kFffd},
};

TEST(Utf8, CheckingAndLossyReading) {
    for (const Case& c : kCases) {
        EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << c.name;
        EXPECT_EQ(base::decode_utf8(c.bytes).has_value(), c.valid) << c.name;
        EXPECT_EQ(base::lossy_utf8(c.bytes), c.lossy) << c.name;
    }
}

TEST(Utf8, DecodeAndEncodeAreInverse) {
    const struct {
        std::string text;
        std::u32string points;
    } cases[] = {
        {"", U""},
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
         U"\u0080\u07FF\u0800\uFFFF\U00010000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::decode_utf8(c.text), c.points) << c.text;
        EXPECT_EQ(base::encode_utf8(c.points), c.text) << c.text;
    }
}

TEST(Utf8, NextCodePointStopsAtABadCharacter) {
    const std::string text = "a\xC3\xA9\xFFz";
    std::size_t at = 0;
    EXPECT_EQ(base::next_code_point(text, at), U'a');
    EXPECT_EQ(base::next_code_point(text, at), U'\u00E9');
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(base::next_code_point(text, at), std::nullopt);
    EXPECT_EQ(at, 3u);
}

TEST(Utf8, CharBoundary) {
    const std::string text = "a\xC3\xA9";
    EXPECT_TRUE(base::is_char_boundary(text, 0));
    EXPECT_TRUE(base::is_char_boundary(text, 1));
    EXPECT_FALSE(base::is_char_boundary(text, 2));
    EXPECT_TRUE(base::is_char_boundary(text, 3));  // the end
    EXPECT_FALSE(base::is_char_boundary(text, 4));
}

}  // namespace
