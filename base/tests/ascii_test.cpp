// ASCII case folding changes the letters a to z and A to Z only.

#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Ascii, UpperCasingTouchesOnlyAsciiLetters) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"files", "FILES"},
        {"MultiSelect_1@[`{", "MULTISELECT_1@[`{"},
        {"f\xC4\xB1les", "F\xC4\xB1LES"},  // dotless i stays
        {"stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F"
         "E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::to_ascii_upper(c.in), c.out) << c.in;
}

TEST(Ascii, EqualIgnoringCase) {
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},         {"Tarnfield", "tARNFIELD", true},
        {"X:\\", "x:\\", true}, {"X:\\", "X:\\a", false},
        {"ok", "OK ", false},   {"@", "`", false},  // one apart from A and a, not letters
        {"[", "{", false},      {"\xC3\xA4", "\xC3\x84", false},  // ä and Ä: not ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::equal_ignore_ascii_case(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(base::equal_ignore_ascii_case(c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}

TEST(Ascii, IsAsciiAtEveryPosition) {
    for (const std::size_t size : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 70u}) {
        std::vector<std::uint8_t> bytes(size, 'a');
        EXPECT_TRUE(base::is_ascii(bytes)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            bytes[at] = 0x80;
            EXPECT_FALSE(base::is_ascii(bytes)) << size << " " << at;
            bytes[at] = 0x7F;
        }
    }
}

}  // namespace
