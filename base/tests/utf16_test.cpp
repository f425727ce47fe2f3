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

TEST(Utf16, NulTerminatedText) {
    EXPECT_EQ(base::to_utf8(u"X:\\a.txt"), "X:\\a.txt");
    EXPECT_EQ(base::to_utf8(static_cast<const char16_t*>(nullptr)), std::nullopt);
}

}  // namespace
