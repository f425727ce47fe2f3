// The one-line diagnostic texts of messages, menus, actions and flags.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ipcaction/message.hpp"
#include "message_fields.hpp"

namespace ipc {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// Writes lowercase hex with no leading zeros. Digits are collected least-significant first and
// then emitted in reverse, so 0x1F gives 'f','1' and then "1f". The do-while makes 0 give "0", and
// eight slots hold every nibble of a 32-bit value.
void append_hex(std::string& out, std::uint32_t value) {
    std::array<char, 8> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

// Bytes that stand for themselves between the quotes. 0xC2 is looked at more closely: it may
// begin a C1 control character.
constexpr bool is_plain(unsigned char byte) {
    // Bytes of 0x80 and above, other than 0xC2, count as plain, so most UTF-8 sequences are copied
    // unchanged without being checked.
    return byte >= 0x20 && byte != 0x7F && byte != '\\' && byte != '"' && byte != 0xC2;
}

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of plain bytes in one piece.
        const std::size_t run = i;
        // Scans the longest run of plain bytes and appends it with one call, not byte by byte.
        while (i < text.size() && is_plain(static_cast<unsigned char>(text[i])))
            ++i;
        out.append(text.data() + run, i - run);
        if (i == text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u{";
                    append_hex(out, byte);
                    out.push_back('}');
                } else if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    // The C1 control characters U+0080 to U+009F, two bytes in UTF-8.
                    out += "\\u{";
                    append_hex(out, static_cast<unsigned char>(text[i + 1]));
                    out.push_back('}');
                    ++i;
                } else {
                    // Used for 0xC2 at the end of the text or followed by a byte outside
                    // 0x80–0x9F. A following byte of 0xA0 or above is then copied by the next
                    // plain run.
                    out.push_back(text[i]);  // 0xC2 of another character
                }
                break;
        }
        ++i;
    }
    out.push_back('"');
}

// Names the set bits in the fixed order FILES, FOLDERS, MULTISELECT, then appends any unnamed
// remainder in hex. For example, bits 13 give "ActionFlags(FILES | MULTISELECT | 0x8)" and bits 0
// give "ActionFlags(0x0)".
void append_flags(std::string& out, ActionFlags flags) {
    out += "ActionFlags(";
    if (flags.bits == 0) {
        out += "0x0)";
        return;
    }
    struct Named {
        std::uint32_t bit;
        std::string_view name;
    };
    constexpr std::array<Named, 3> kNames = {{{ActionFlags::FILES, "FILES"},
                                              {ActionFlags::FOLDERS, "FOLDERS"},
                                              {ActionFlags::MULTISELECT, "MULTISELECT"}}};
    bool first = true;
    std::uint32_t rest = flags.bits;
    for (const Named& named : kNames) {
        if ((flags.bits & named.bit) != 0) {
            if (!first) {
                out += " | ";
            }
            out += named.name;
            first = false;
            rest &= ~named.bit;
        }
    }
    if (rest != 0) {
        if (!first) {
            out += " | ";
        }
        out += "0x";
        append_hex(out, rest);
    }
    out.push_back(')');
}

// Appends the text of every value a message holds: texts quoted, lists in brackets, records as
// "<Name> { <field>: <value>, ... }" and a record without fields as its bare name.
class TextWriter {
  public:
    // Holds a reference, so the target string must outlive the writer.
    explicit TextWriter(std::string& out) : out_(out) {}

    void value(const std::string& text) { append_quoted(out_, text); }
    void value(bool flag) { out_ += flag ? "true" : "false"; }
    void value(ActionFlags flags) { append_flags(out_, flags); }

    template <typename T>
    void value(const std::vector<T>& values) {
        out_.push_back('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                out_ += ", ";
            }
            value(values[i]);
        }
        out_.push_back(']');
    }

    // The separator starts as " { " and becomes ", " after the first field, giving Name { a: …, b:
    // … }. Nested records, vectors and flags recurse through the value overloads.
    template <base::HasFieldTable T>
    void value(const T& record) {
        out_ += base::FieldTable<T>::name;
        // A record with no fields prints only its name, as with GetAppPath.
        if constexpr (base::field_count<T> != 0) {
            std::string_view separator = " { ";
            base::for_each_field(record,
                                 [this, &separator](std::string_view name, const auto& field) {
                                     out_ += separator;
                                     out_ += name;
                                     out_ += ": ";
                                     this->value(field);
                                     separator = ", ";
                                 });
            out_ += " }";
        }
    }

  private:
    std::string& out_;
};

// About the length of a value's text when nothing in it needs escaping, so that the text is
// mostly made without growing.
class SizeHint {
  public:
    // A text adds 2 for its quotes, and a bool takes 5, the length of "false". The flags figure is
    // fixed, and a longer text just makes the string grow past its reservation.
    static std::size_t value(const std::string& text) { return text.size() + 2; }
    static std::size_t value(bool) { return 5; }
    static std::size_t value(ActionFlags) { return 40; }

    template <typename T>
    static std::size_t value(const std::vector<T>& values) {
        // 2 covers the brackets, and each element adds 2 for a ", " separator.
        std::size_t size = 2;
        for (const T& element : values) {
            size += value(element) + 2;
        }
        return size;
    }

    template <base::HasFieldTable T>
    static std::size_t value(const T& record) {
        // 4 covers " { " and " }" minus one. Each field adds 4 for ": " and ", " on top of its
        // name and value.
        std::size_t size = base::FieldTable<T>::name.size() + 4;
        base::for_each_field(record, [&size](std::string_view name, const auto& field) {
            size += name.size() + 4 + value(field);
        });
        return size;
    }
};

template <typename T>
std::string text_of(const T& value) {
    std::string out;
    // Reserves once from the hint, then writes into the same string.
    out.reserve(SizeHint::value(value));
    TextWriter(out).value(value);
    return out;
}

}  // namespace

// The reservation is exact when the text needs no escaping.
std::string diagnostic_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

std::string diagnostic_text(ActionFlags flags) {
    std::string out;
    append_flags(out, flags);
    return out;
}

std::string diagnostic_text(const Action& action) {
    return text_of(action);
}

std::string diagnostic_text(const MenuConfig& menu) {
    return text_of(menu);
}

std::string diagnostic_text(const IpcMessage& message) {
    // Each message alternative is formatted as a record through text_of, which starts with its
    // name.
    return std::visit([](const auto& m) { return text_of(m); }, message);
}

}  // namespace ipc
