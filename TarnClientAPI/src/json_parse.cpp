#include "json_parse.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "base/ascii.hpp"

namespace api::detail {
namespace {

using rapidjson::SizeType;

// RapidJSON's stream may read a few bytes past a truncated UTF-8 sequence before it notices
// the end; the copy of the text is padded with NULs so that those reads stay inside it.
constexpr std::size_t kPadding = 8;

constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;
// Validating the encoding only judges bytes from 0x80 up; text without such bytes is read the
// same way without it, and faster.
constexpr unsigned kAsciiParseFlags =
    kParseFlags & ~unsigned{rapidjson::kParseValidateEncodingFlag};

bool is_space(std::uint8_t b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

std::size_t skip_space(std::span<const std::uint8_t> bytes, std::size_t at) {
    while (at < bytes.size() && is_space(bytes[at]))
        ++at;
    return at;
}

int hex_digit(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the \u escape whose "u" stands at `at`, or -1.
long escape_unit(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 5 > bytes.size())
        return -1;
    long unit = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
        const int d = hex_digit(bytes[at + i]);
        if (d < 0)
            return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Offset of the first escape of a low surrogate without a high one before it, in the raw
// string whose opening quotation mark is at `quote`.
std::size_t lone_surrogate_offset(std::span<const std::uint8_t> bytes, std::size_t quote) {
    std::size_t i = quote + 1;
    while (i + 1 < bytes.size() && bytes[i] != '"') {
        if (bytes[i] != '\\') {
            ++i;
            continue;
        }
        if (bytes[i + 1] != 'u') {
            i += 2;
            continue;
        }
        const long unit = escape_unit(bytes, i + 1);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return i;
        i += (unit >= 0xD800 && unit <= 0xDBFF) ? 12 : 6;
    }
    return quote;
}

// Decoded UTF-8 holds a surrogate code point only where a lone \uDC00-\uDFFF escape put it,
// since the raw text has been validated (the library accepts such an escape). Eight bytes at a
// time until a word holds the lead byte 0xED.
bool holds_surrogate(const char* text, std::size_t length) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLead = 0xEDu * kOnes;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        const std::uint64_t x = word ^ kLead;
        if ((x - kOnes) & ~x & (kOnes << 7))
            break;
    }
    for (; i + 1 < length; ++i) {
        if (static_cast<std::uint8_t>(text[i]) == 0xED &&
            static_cast<std::uint8_t>(text[i + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// Whether a backslash followed by "u" occurs anywhere (escaped backslashes included).
bool has_unicode_escape(std::span<const std::uint8_t> bytes) {
    const auto* p = bytes.data();
    const auto* end = p + bytes.size();
    while ((p = static_cast<const std::uint8_t*>(
                std::memchr(p, '\\', static_cast<std::size_t>(end - p))))) {
        if (++p < end && *p == 'u')
            return true;
    }
    return false;
}

// Which side of the double range a number out of range lies on: its decimal exponent.
bool overflows(std::string_view number) {
    std::size_t i = number.front() == '-' ? 1 : 0;
    long long int_digits = 0;
    long long leading_zeros = 0;
    bool seen_digit = false;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        if (number[i] != '0' || seen_digit) {
            seen_digit = true;
            ++int_digits;
        }
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
            if (seen_digit)
                continue;
            if (number[i] == '0') {
                ++leading_zeros;
            } else {
                seen_digit = true;
            }
        }
    }
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            negative = number[i++] == '-';
        for (; i < number.size(); ++i) {
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
        }
        if (negative)
            exponent = -exponent;
    }
    const long long magnitude = int_digits > 0 ? int_digits + exponent : exponent - leading_zeros;
    return magnitude > 0;
}

// Stores the value of the JSON number `text` in `slot` by the reply's number classes; false for
// a double out of range.
bool classify(std::string_view text, ReplyValue& slot) {
    const bool negative = text.front() == '-';
    const bool integral = text.find_first_of(".eE") == std::string_view::npos;
    const char* first = text.data();
    const char* last = first + text.size();
    if (integral && !negative) {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc{}) {
            slot.value.emplace<std::uint64_t>(u);
            return true;
        }
    } else if (integral && text != "-0") {
        std::int64_t i = 0;
        if (std::from_chars(first, last, i).ec == std::errc{}) {
            slot.value.emplace<std::int64_t>(i);
            return true;
        }
    }
    double d = 0.0;
    const auto result = std::from_chars(first, last, d);
    if (result.ec == std::errc::result_out_of_range) {
        if (overflows(text))
            return false;
        d = negative ? -0.0 : 0.0;
    }
    slot.value.emplace<double>(d);
    return true;
}

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

// The end of the JSON number that begins at `at`, or nothing when the text there breaks the
// number's form.
std::optional<std::size_t> number_end(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::size_t size = bytes.size();
    auto digits = [&](std::size_t i) {
        while (i < size && is_digit(bytes[i]))
            ++i;
        return i;
    };
    std::size_t i = at;
    if (i < size && bytes[i] == '-')
        ++i;
    if (i >= size || !is_digit(bytes[i]))
        return std::nullopt;
    i = bytes[i] == '0' ? i + 1 : digits(i);
    if (i < size && bytes[i] == '.') {
        if (++i >= size || !is_digit(bytes[i]))
            return std::nullopt;
        i = digits(i);
    }
    if (i < size && (bytes[i] == 'e' || bytes[i] == 'E')) {
        if (++i < size && (bytes[i] == '+' || bytes[i] == '-'))
            ++i;
        if (i >= size || !is_digit(bytes[i]))
            return std::nullopt;
        i = digits(i);
    }
    return i;
}

// Whether the number that begins at `at` is well formed and within the double range.
bool in_range_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    const auto end = number_end(bytes, at);
    if (!end)
        return false;
    ReplyValue scratch;
    return classify(std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, *end - at),
                    scratch);
}

// RapidJSON refuses some numbers that are in range: a zero significand with a large exponent
// (0e400), an integer part of more than 308 digits whatever follows it. In `buffer`, a copy of
// `bytes`, every well-formed number outside strings that is in range and long enough for such a
// refusal (the shortest is 0e309) becomes a zero of the same length, "0e000...", which the
// library takes as a whole number of that length: nothing can continue a number after its
// exponent digits. The reader classifies numbers from `bytes`, so their values stay.
void neutralize_numbers(std::span<const std::uint8_t> bytes, char* buffer) {
    constexpr std::size_t kShortestRefused = 5;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        if (b == '"') {
            for (++i; i < bytes.size() && bytes[i] != '"'; ++i) {
                if (bytes[i] == '\\')
                    ++i;
            }
            ++i;
            continue;
        }
        if (b != '-' && !is_digit(b)) {
            ++i;
            continue;
        }
        const auto end = number_end(bytes, i);
        if (!end)
            return;  // the reader stops at this number's fault; nothing after it matters
        const std::size_t length = *end - i;
        if (length >= kShortestRefused && in_range_at(bytes, i)) {
            buffer[i] = '0';
            buffer[i + 1] = 'e';
            std::memset(buffer + i + 2, '0', length - 2);
        }
        i = *end;
    }
}

// Builds ReplyValues from the reader's events. Values wait on a stack until their container
// closes; then the container's elements move to `storage` in one block.
class TreeBuilder {
  public:
    TreeBuilder(const char* buffer, std::span<const std::uint8_t> bytes,
                std::pmr::memory_resource& storage, JsonForm form)
        : buffer_(buffer),
          bytes_(bytes),
          storage_(storage),
          stack_(&storage),
          form_(form),
          unicode_escapes_(has_unicode_escape(bytes)) {
        stack_.reserve(64);
    }

    bool Null() { return scalar(nullptr, 4); }
    bool Bool(bool b) { return scalar(b, b ? 4 : 5); }
    // Numbers arrive as text (RawNumber); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

    bool RawNumber(const char* text, SizeType length, bool) {
        const std::size_t at = offset_of(text);
        if (kind_next_)
            return fail_at("kind member `type` is not a string", at);
        // From the reply's own bytes: the copy may hold a neutralized form of the number.
        const std::string_view number(reinterpret_cast<const char*>(bytes_.data()) + at, length);
        if (!classify(number, push_slot())) {
            return fail_at("number out of range", at);
        }
        return true;
    }

    bool String(const char* text, SizeType length, bool) {
        const std::size_t quote = offset_of(text) - 1;
        if (unicode_escapes_ && holds_surrogate(text, length))
            return lone_surrogate(quote);
        const std::string_view s(text, length);
        if (kind_next_)
            return take_kind(s, quote);
        push_slot().value.emplace<std::string_view>(s);
        return true;
    }

    bool Key(const char* text, SizeType length, bool) {
        const std::size_t quote = offset_of(text) - 1;
        if (unicode_escapes_ && holds_surrogate(text, length))
            return lone_surrogate(quote);
        const std::string_view key(text, length);
        if (depth_ == 1 && form_ == JsonForm::Reply && key == "type") {
            if (kind_ >= 0)
                return fail_at("repeated kind member `type`", quote);
            kind_next_ = true;
            return true;
        }
        pending_key_ = key;
        return true;
    }

    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(SizeType) { return close(true); }
    bool EndArray(SizeType) { return close(false); }

    // The fault that stopped the reader, and where: an own offset, or the library's offset
    // moved back by `back_` bytes.
    const std::string& fault() const { return fault_; }
    std::size_t fault_offset(std::size_t library_offset) const {
        return fault_at_ ? *fault_at_ : library_offset - back_;
    }

    const ReplyValue& root() const { return stack_.front().value; }
    bool root_is_scalar() const {
        const auto& v = root().value;
        return !std::holds_alternative<ReplyArray>(v) && !std::holds_alternative<ReplyObject>(v);
    }
    std::size_t kind() const { return static_cast<std::size_t>(kind_); }

  private:
    struct Frame {
        std::size_t start;  // stack index of the container's first element
    };

    std::size_t offset_of(const char* p) const { return static_cast<std::size_t>(p - buffer_); }

    bool fail_at(std::string text, std::size_t at) {
        fault_ = std::move(text);
        fault_at_ = at;
        return false;
    }
    bool fail_back(std::string text, std::size_t back) {
        fault_ = std::move(text);
        back_ = back;
        return false;
    }

    bool lone_surrogate(std::size_t quote) {
        return fail_at(
            rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid),
            lone_surrogate_offset(bytes_, quote));
    }

    template <class T>
    bool scalar(T value, std::size_t length) {
        if (kind_next_)
            return fail_back("kind member `type` is not a string", length);
        push_slot().value.emplace<T>(value);
        return true;
    }

    // A new value on the stack under the pending key, written in place.
    ReplyValue& push_slot() {
        ReplyMember& member = stack_.emplace_back();
        member.key = pending_key_;
        pending_key_ = {};
        return member.value;
    }

    bool take_kind(std::string_view name, std::size_t quote) {
        kind_next_ = false;
        const auto found = std::find(kReplyKinds.begin(), kReplyKinds.end(), name);
        if (found == kReplyKinds.end()) {
            std::string text = "unknown kind `";
            text.append(name);
            text += "`, expected one of ";
            for (std::size_t i = 0; i < kReplyKinds.size(); ++i) {
                if (i > 0)
                    text += ", ";
                text += '`';
                text.append(kReplyKinds[i]);
                text += '`';
            }
            return fail_at(std::move(text), quote);
        }
        kind_ = static_cast<int>(found - kReplyKinds.begin());
        return true;
    }

    bool open(bool object) {
        if (kind_next_)
            return fail_back("kind member `type` is not a string", 1);
        if (depth_ == kMaxNesting)
            return fail_back("nesting too deep", 1);
        push_slot();
        frames_[depth_++] = Frame{stack_.size()};
        if (depth_ == 1 && !object && form_ == JsonForm::Reply)
            kind_next_ = true;
        return true;
    }

    bool close(bool object) {
        if (depth_ == 1 && form_ == JsonForm::Reply && kind_ < 0) {
            kind_next_ = false;
            return fail_back("missing kind member `type`", 1);
        }
        const std::size_t start = frames_[--depth_].start;
        const std::size_t count = stack_.size() - start;
        ReplyValue& container = stack_[start - 1].value;
        if (object) {
            auto* members = static_cast<ReplyMember*>(
                storage_.allocate(count * sizeof(ReplyMember), alignof(ReplyMember)));
            static_assert(std::is_trivially_copyable_v<ReplyMember>);
            std::memcpy(static_cast<void*>(members), stack_.data() + start,
                        count * sizeof(ReplyMember));
            container.value = ReplyObject(members, count);
        } else {
            auto* values = static_cast<ReplyValue*>(
                storage_.allocate(count * sizeof(ReplyValue), alignof(ReplyValue)));
            for (std::size_t i = 0; i < count; ++i) {
                std::construct_at(values + i, stack_[start + i].value);
            }
            container.value = ReplyArray(values, count);
        }
        stack_.resize(start);
        return true;
    }

    const char* buffer_;
    std::span<const std::uint8_t> bytes_;
    std::pmr::memory_resource& storage_;
    std::pmr::vector<ReplyMember> stack_;
    std::array<Frame, kMaxNesting> frames_{};
    std::size_t depth_ = 0;
    std::string_view pending_key_;
    JsonForm form_;
    int kind_ = -1;
    bool kind_next_ = false;
    bool unicode_escapes_;  // only a \u escape can put a surrogate into a text
    std::string fault_;
    std::optional<std::size_t> fault_at_;
    std::size_t back_ = 0;
};

ClientApiError located(std::string text, std::span<const std::uint8_t> bytes, std::size_t at) {
    text += position_suffix(bytes, at);
    return ClientApiError{std::move(text)};
}

// The library's text for its own faults, without the closing full stop.
std::string library_text(rapidjson::ParseErrorCode code) {
    if (code == rapidjson::kParseErrorNumberTooBig)
        return "number out of range";
    std::string text = rapidjson::GetParseError_En(code);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

}  // namespace

std::string position_suffix(std::span<const std::uint8_t> bytes, std::size_t offset) {
    offset = std::min(offset, bytes.size());
    const auto before = bytes.first(offset);
    const auto lines = std::count(before.begin(), before.end(), std::uint8_t{'\n'});
    const auto last_feed = std::find(before.rbegin(), before.rend(), std::uint8_t{'\n'});
    const auto line_start = static_cast<std::size_t>(before.rend() - last_feed);
    return " at line " + std::to_string(lines + 1) + " column " +
           std::to_string(offset - line_start + 1);
}

namespace {

enum class Numbers {
    AsWritten,    // the copy holds the reply's bytes as they are
    Neutralized,  // numbers that the library would refuse although in range are zeros
};

std::expected<ParsedJson, ClientApiError> parse_once(std::span<const std::uint8_t> bytes,
                                                     std::pmr::memory_resource& storage,
                                                     JsonForm form, Numbers numbers) {
    auto* buffer = static_cast<char*>(storage.allocate(bytes.size() + kPadding, 1));
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    std::memset(buffer + bytes.size(), 0, kPadding);
    if (numbers == Numbers::Neutralized)
        neutralize_numbers(bytes, buffer);

    rapidjson::InsituStringStream stream(buffer);
    TreeBuilder builder(buffer, bytes, storage, form);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = base::is_ascii(bytes)
                                              ? reader.Parse<kAsciiParseFlags>(stream, builder)
                                              : reader.Parse<kParseFlags>(stream, builder);
    if (result.IsError()) {
        if (result.Code() == rapidjson::kParseErrorTermination) {
            return std::unexpected(
                located(builder.fault(), bytes, builder.fault_offset(result.Offset())));
        }
        // The library's own range guard judges by the form of a number; one that is in range
        // after all is read again from a copy in which no such number is left.
        if (result.Code() == rapidjson::kParseErrorNumberTooBig && numbers == Numbers::AsWritten &&
            in_range_at(bytes, result.Offset())) {
            return parse_once(bytes, storage, form, Numbers::Neutralized);
        }
        return std::unexpected(located(library_text(result.Code()), bytes, result.Offset()));
    }
    if (form == JsonForm::Reply && builder.root_is_scalar()) {
        return std::unexpected(
            located("the reply is not an object or an array", bytes, skip_space(bytes, 0)));
    }
    ParsedJson parsed;
    parsed.end = stream.Tell();
    if (form == JsonForm::Reply)
        parsed.kind = builder.kind();
    parsed.body = builder.root();
    return parsed;
}

}  // namespace

std::expected<ParsedJson, ClientApiError> parse_json(std::span<const std::uint8_t> bytes,
                                                     std::pmr::memory_resource& storage,
                                                     JsonForm form) {
    return parse_once(bytes, storage, form, Numbers::AsWritten);
}

std::expected<void, ClientApiError> check_trailing(std::span<const std::uint8_t> bytes,
                                                   std::size_t end) {
    const std::size_t at = skip_space(bytes, end);
    if (at < bytes.size())
        return std::unexpected(located("trailing characters", bytes, at));
    return {};
}

}  // namespace api::detail
