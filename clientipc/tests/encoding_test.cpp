/*
 * Checks the message encoding against hand-built bytes. Worked examples compare exact sizes and
 * bytes in both directions, one message of every kind is round-tripped, and lists of accepted and
 * rejected inputs pin down which trailing, truncated or malformed inputs decode and which
 * DecodeError each one yields. The u32, u64 and text helpers build little-endian fields without
 * using the encoder, so the expected bytes come from outside the code under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ipcaction/encoding.hpp"
#include "ipcaction/message.hpp"

namespace ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes a by value and appends b, so several fields can be chained with + into one input.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Emits the lowest byte first, so u32(5) is 05 00 00 00 on any host, matching the wire order.
Bytes u32(std::uint32_t v) {
    Bytes out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

Bytes u64(std::uint64_t v) {
    Bytes out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

// A counted text: text("X:\\") is 03 followed by seven 00 bytes, then 58 3A 5C.
Bytes text(std::string_view s) {
    return u64(s.size()) + Bytes(s.begin(), s.end());
}

// The empty description and icon texts each encode as eight zero bytes, and FILES | MULTISELECT
// appears as 05 00 00 00 in the 84-byte worked example.
MenuConfig docs_menu() {
    MenuConfig menu("Docs", "");
    menu.add_action(
        Action("Lock", "Lock", "", ActionFlags{ActionFlags::FILES | ActionFlags::MULTISELECT}, ""));
    return menu;
}

// Bytes from hexadecimal text; spaces and vertical bars only separate.
Bytes hex(std::string_view text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '|') {
            continue;
        }
        digits.push_back(c);
        // Every two digits make one byte, and a single digit left at the end is dropped.
        if (digits.size() == 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

TEST(IpcEncoding, WorkedExamples) {
    struct Case {
        IpcMessage message;
        std::size_t size;
        Bytes bytes;
    };
    // Each size is summed by hand: TriggerAction is 4 + (8 + 4) + 8 + (8 + 8) = 40, and
    // ReturnActionList is 4 + 12 + 8 + 8 + 8 + 44 = 84.
    const std::vector<Case> cases = {
        {GetAppPath{}, 4, hex("01 00 00 00")},
        {GetDriveStatus{"X:\\"}, 15, hex("05 00 00 00 | 03 00 00 00 00 00 00 00 | 58 3A 5C")},
        {ReturnDriveStatus{"X:\\", true}, 16,
         hex("06 00 00 00 | 03 00 00 00 00 00 00 00 | 58 3A 5C | 01")},
        {TriggerAction{"Open", {"X:\\a.txt"}}, 40,
         hex("07 00 00 00 | 04 00 00 00 00 00 00 00 | 4F 70 65 6E | 01 00 00 00 00 00 00 00 | "
             "08 00 00 00 00 00 00 00 | 58 3A 5C 61 2E 74 78 74")},
        {ReturnActionList{docs_menu()}, 84,
         hex("04 00 00 00 | 04 00 00 00 00 00 00 00 | 44 6F 63 73 | 00 00 00 00 00 00 00 00 | "
             "00 00 00 00 00 00 00 00 | 01 00 00 00 00 00 00 00 | 04 00 00 00 00 00 00 00 | "
             "4C 6F 63 6B | 04 00 00 00 00 00 00 00 | 4C 6F 63 6B | 00 00 00 00 00 00 00 00 | "
             "05 00 00 00 | 00 00 00 00 00 00 00 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(diagnostic_text(c.message));
        // Checks that the case table itself is consistent, so a mistyped hex string is caught
        // before the encoder is blamed.
        EXPECT_EQ(c.bytes.size(), c.size);
        EXPECT_EQ(encode_message(c.message), c.bytes);
        EXPECT_EQ(message_size(c.message), c.size);
        auto decoded = decode_message(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.message);
    }
}

// One message of every kind, with empty, multi-byte and odd contents.
TEST(IpcEncoding, RoundTripEveryKind) {
    // The multi-byte UTF-8 in the names sends decoding through the validator's non-ASCII path.
    MenuConfig menu("Men\xC3\xBC", "description \xF0\x9F\x93\x81");
    menu.set_icon("@DLL,1");
    // An all-ones flag word and an action with every text empty cover the extremes of a record's
    // fields.
    menu.add_action(Action("a", "A", "", ActionFlags{0xFFFFFFFF}, "lib.dll,-2"));
    menu.add_action(Action("", "", "", ActionFlags{0}, ""));
    // The ErrorStatus text is built with an explicit length of 10, so its embedded NUL is kept and
    // must survive the round trip.
    const std::vector<IpcMessage> messages = {
        Echo{"echo \"\\\n"},
        GetAppPath{},
        ReturnAppPath{"C:\\Program Files\\Tarnfield\\"},
        GetActionList{""},
        ReturnActionList{menu},
        GetDriveStatus{"X:\\"},
        ReturnDriveStatus{"X:\\", false},
        TriggerAction{"Open", {"X:\\a.txt", "", "X:\\\xE6\x97\xA5\xE6\x9C\xAC"}},
        TriggerAcknowledge{"Open"},
        RequestList{"list"},
        ReturnList{{}},
        ErrorStatus{std::string("nul\0inside", 10)},
    };
    // Ties the list to the variant: with one entry per kind in index order, adding a kind without
    // extending the list fails here.
    ASSERT_EQ(messages.size(), kMessageKinds);
    for (std::size_t kind = 0; kind < messages.size(); ++kind) {
        const IpcMessage& message = messages[kind];
        SCOPED_TRACE(diagnostic_text(message));
        ASSERT_EQ(message.index(), kind);
        const Bytes bytes = encode_message(message);
        EXPECT_EQ(message_size(message), bytes.size());
        // The first four bytes must be the kind's index in little-endian order, independent of the
        // body.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), u32(static_cast<std::uint32_t>(kind)));
        auto decoded = decode_message(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, message);
    }
}

TEST(IpcEncoding, AllFlagBitsSurvive) {
    MenuConfig menu;
    menu.add_action(Action("n", "m", "d", ActionFlags{0xFFFFFFFF}, "i"));
    const Bytes bytes = encode_message(ReturnActionList{menu});
    // The flags sit after the menu's three empty texts, the count, and three one-byte texts.
    const std::size_t at = 4 + 3 * 8 + 8 + 3 * 9;
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 4), Bytes(4, 0xFF));
    auto decoded = decode_message(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::get<ReturnActionList>(*decoded).menu_config.actions.at(0).flags.bits,
              0xFFFFFFFFu);
}

TEST(IpcDecoding, Accepted) {
    struct Case {
        const char* what;
        Bytes bytes;
        IpcMessage expected;
    };
    // The trailing-bytes case passes because decoding stops once GetAppPath's empty body is read.
    // The last case is the highest code point the validator allows.
    const std::vector<Case> cases = {
        {"ErrorStatus with zero count", u32(11) + u64(0), ErrorStatus{""}},
        {"trailing bytes ignored", u32(1) + Bytes{0xFF, 0xFE, 0x00, 0x07}, GetAppPath{}},
        {"bool 00", u32(6) + text("X:\\") + Bytes{0x00}, ReturnDriveStatus{"X:\\", false}},
        {"text ends exactly at the end", u32(0) + text("abc"), Echo{"abc"}},
        {"largest code point", u32(0) + text("\xF4\x8F\xBF\xBF"), Echo{"\xF4\x8F\xBF\xBF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decode_message(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.expected);
    }
}

TEST(IpcDecoding, Rejected) {
    // 2^63 is far beyond any input, so each count set to it must fail at the bounds check rather
    // than drive an allocation.
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 63;
    struct Case {
        const char* what;
        Bytes bytes;
        DecodeError error;
    };
    // Index 12 is the first invalid kind, because the round-trip test lists twelve. The
    // million-entry list reads "a" and "b" and fails at the third count. The cut sequence has a
    // text count of 10, so its completing AC byte lies outside the text.
    const std::vector<Case> cases = {
        {"empty input", {}, DecodeError::UnexpectedEnd},
        {"three bytes", {0x01, 0x00, 0x00}, DecodeError::UnexpectedEnd},
        {"index 12", u32(12), DecodeError::InvalidKind},
        {"index far out", u32(0xFFFFFFFF), DecodeError::InvalidKind},
        {"count cut short", u32(0) + Bytes{3, 0, 0}, DecodeError::UnexpectedEnd},
        {"text longer than the input", u32(0) + u64(4) + Bytes{'a', 'b', 'c'},
         DecodeError::UnexpectedEnd},
        {"text count 2^63", u32(0) + u64(kHuge) + Bytes{'a'}, DecodeError::UnexpectedEnd},
        {"bool 02", u32(6) + text("X:\\") + Bytes{0x02}, DecodeError::InvalidBool},
        {"bool missing", u32(6) + text("X:\\"), DecodeError::UnexpectedEnd},
        {"ReturnList count 1,000,000 with two texts",
         u32(10) + u64(1000000) + text("a") + text("b"), DecodeError::UnexpectedEnd},
        // A forged count must not reserve storage for itself: this would throw or exhaust
        // memory if the count were believed.
        {"ReturnList count 2^63", u32(10) + u64(kHuge) + text("a"), DecodeError::UnexpectedEnd},
        {"action list count 2^63", u32(4) + text("") + text("") + text("") + u64(kHuge),
         DecodeError::UnexpectedEnd},
        {"action flags cut short",
         u32(4) + text("") + text("") + text("") + u64(1) + text("n") + text("m") + text("d") +
             Bytes{5, 0},
         DecodeError::UnexpectedEnd},
        {"invalid UTF-8 FF", u32(0) + text("\xFF"), DecodeError::InvalidText},
        {"stray continuation", u32(0) + text("a\x80"), DecodeError::InvalidText},
        {"overlong slash", u32(0) + text("\xC0\xAF"), DecodeError::InvalidText},
        {"surrogate", u32(0) + text("\xED\xA0\x80"), DecodeError::InvalidText},
        {"above U+10FFFF", u32(0) + text("\xF4\x90\x80\x80"), DecodeError::InvalidText},
        {"sequence cut by the text's end", u32(0) + text("abcdefgh\xE2\x82") + Bytes{0xAC},
         DecodeError::InvalidText},
        {"invalid UTF-8 in a path", u32(7) + text("Open") + u64(1) + text("X:\\\xFE"),
         DecodeError::InvalidText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decode_message(c.bytes);
        // Each rejected input must fail with the specific DecodeError listed, not just any
        // failure.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
    }
}

}  // namespace
}  // namespace ipc
