// UTF-8 to UTF-16 and back: strict both ways, NULs kept.

#include "base/utf16.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16, WellFormedTextsConvertBothWays) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Archive", u"Archive"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"Men\xC3\xBC \xE2\x82\xAC", u"Men\u00FC \u20AC"},
        {"\xF0\x9F\x93\x81", u"\U0001F4C1"},  // a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        // Where the UTF-8 form grows from one byte to two and from two to three.
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80", u"\u007F\u0080\u07FF\u0800"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(base::to_utf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, IllFormedTextsGiveNothing) {
    for (const std::string bad : {"\xFF", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82"})
        EXPECT_EQ(base::to_utf16(bad), std::nullopt) << bad;

    const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
    const char16_t lone_low[] = {0xDC01, 0};
    const char16_t high_at_end[] = {u'a', 0xD83D, 0};
    const char16_t swapped[] = {0xDE00, 0xD83D, 0};
    for (const char16_t* bad : {lone_high, lone_low, high_at_end, swapped})
        EXPECT_EQ(base::to_utf8(bad), std::nullopt);
}

TEST(Utf16, OneCodePointAsUnits) {
    struct Case {
        char32_t cp;
        std::u16string units;  // empty: not a scalar value
    };
    const Case cases[] = {
        {U'A', u"A"},  {0xFFFD, u"\uFFFD"}, {0x1F600, u"\U0001F600"}, {0x10FFFF, u"\U0010FFFF"},
        {0xD800, u""}, {0xDFFF, u""},       {0x110000, u""},
    };
    for (const auto& c : cases) {
        char16_t units[2] = {};
        const std::size_t count = base::write_utf16(units, c.cp);
        EXPECT_EQ(std::u16string_view(units, count), c.units) << static_cast<unsigned>(c.cp);
        if (!c.units.empty()) {
            EXPECT_EQ(base::single_code_point(c.units), c.cp);
        }
    }
    const char16_t lone_high[] = {0xD83D};
    const char16_t two_letters[] = {u'a', u'b'};
    const char16_t swapped[] = {0xDE00, 0xD83D};
    EXPECT_EQ(base::single_code_point({lone_high, 1}), std::nullopt);
    EXPECT_EQ(base::single_code_point({two_letters, 2}), std::nullopt);
    EXPECT_EQ(base::single_code_point({swapped, 2}), std::nullopt);
    EXPECT_EQ(base::single_code_point({}), std::nullopt);
}

TEST(Utf16, NulTerminatedText) {
    EXPECT_EQ(base::to_utf8(u"X:\\a.txt"), "X:\\a.txt");
    EXPECT_EQ(base::to_utf8(static_cast<const char16_t*>(nullptr)), std::nullopt);
}

}  // namespace
