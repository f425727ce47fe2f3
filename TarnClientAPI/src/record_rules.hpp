#pragma once
// The one set of rules by which every record of a reply is read from its ReplyValue: the five
// payload records, the enumerations, and the bodies of the reply kinds.
//
// A record's rules, RecordTraits<R>, are made from its field table in
// tarnclientapi/record_fields.hpp: its name and, per field, a FieldRule (the key, required or
// not, and the reader), in declaration order, which is also the order of its array form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/try.hpp"
#include "tarnclientapi/record_fields.hpp"
#include "tarnclientapi/records.hpp"
#include "tarnclientapi/reply_value.hpp"
#include "tarnclientapi/response.hpp"

namespace api::detail {

// How one field of record R is read.
template <class R>
struct FieldRule {
    std::string_view key;
    bool required;
    ReadResult<void> (*read)(const ReplyValue&, R&);
};

template <class R>
struct RecordTraits;
template <class E>
struct EnumTraits;

// Failure texts; none names a position.
ClientApiError invalid_type(const ReplyValue& given, std::string_view expected);
ClientApiError invalid_integer(const ReplyValue& given);
ClientApiError missing_field(std::string_view key);
ClientApiError duplicate_field(std::string_view key);
ClientApiError too_few_elements(std::string_view record, std::size_t given, std::size_t wanted);
ClientApiError too_many_elements(std::string_view record, std::size_t wanted);
ClientApiError unknown_word(std::string_view enumeration, std::string_view word,
                            std::span<const std::string_view> words);
ClientApiError enum_pairs(std::string_view enumeration, std::size_t pairs);
ClientApiError enum_content(std::string_view enumeration, std::string_view word,
                            const ReplyValue& given);

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;

template <class T>
ReadResult<void> read_value(const ReplyValue& value, T& out);

// Keys are short: compared in place rather than through a library call.
inline bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

template <class R>
ReadResult<void> read_record(const ReplyValue& value, R& out) {
    constexpr auto& rules = RecordTraits<R>::rules;
    constexpr std::string_view name = RecordTraits<R>::name;
    static_assert(rules.size() <= 32);
    if (const auto* object = std::get_if<ReplyObject>(&value.value)) {
        std::uint32_t given = 0;
        // A null for a required field fails once the pairs have been read, so that a later
        // pair with the same key still fails as repeated.
        const ReplyMember* null_required = nullptr;
        std::size_t null_field = 0;
        // Servers mostly write the fields in order: the search starts after the last match.
        std::size_t next = 0;
        for (const ReplyMember& member : *object) {
            std::size_t i = rules.size();
            for (std::size_t n = 0, candidate = next; n < rules.size(); ++n) {
                if (same_key(rules[candidate].key, member.key)) {
                    i = candidate;
                    break;
                }
                if (++candidate == rules.size())
                    candidate = 0;
            }
            if (i == rules.size())
                continue;  // not ours: the value is not examined
            next = i + 1 == rules.size() ? 0 : i + 1;
            const std::uint32_t bit = std::uint32_t{1} << i;
            if (given & bit)
                return std::unexpected(duplicate_field(rules[i].key));
            given |= bit;
            if (rules[i].required && std::holds_alternative<std::nullptr_t>(member.value.value)) {
                if (!null_required) {
                    null_required = &member;
                    null_field = i;
                }
                continue;
            }
            TARN_TRY(rules[i].read(member.value, out));
        }
        // Read by its field's kind, the null gives that kind's failure.
        if (null_required)
            return rules[null_field].read(null_required->value, out);
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (rules[i].required && !(given & (std::uint32_t{1} << i))) {
                return std::unexpected(missing_field(rules[i].key));
            }
        }
        return {};
    }
    if (const auto* array = std::get_if<ReplyArray>(&value.value)) {
        const std::size_t n = std::min(array->size(), rules.size());
        for (std::size_t i = 0; i < n; ++i) {
            TARN_TRY(rules[i].read((*array)[i], out));
        }
        if (array->size() < rules.size()) {
            return std::unexpected(too_few_elements(name, array->size(), rules.size()));
        }
        if (array->size() > rules.size()) {
            return std::unexpected(too_many_elements(name, rules.size()));
        }
        return {};
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(name)));
}

template <class E>
ReadResult<void> read_enum(const ReplyValue& value, E& out) {
    constexpr auto& words = EnumTraits<E>::words;
    constexpr std::string_view name = EnumTraits<E>::name;
    std::string_view word;
    const ReplyValue* content = nullptr;
    if (const auto* text = std::get_if<std::string_view>(&value.value)) {
        word = *text;
    } else if (const auto* object = std::get_if<ReplyObject>(&value.value)) {
        if (object->size() != 1)
            return std::unexpected(enum_pairs(name, object->size()));
        word = (*object)[0].key;
        content = &(*object)[0].value;
    } else {
        return std::unexpected(invalid_type(value, "enum " + std::string(name)));
    }
    std::size_t i = 0;
    while (i < words.size() && words[i] != word)
        ++i;
    if (i == words.size())
        return std::unexpected(unknown_word(name, word, words));
    if (content) {
        const auto* inner = std::get_if<ReplyObject>(&content->value);
        const bool empty =
            std::holds_alternative<std::nullptr_t>(content->value) || (inner && inner->empty());
        if (!empty)
            return std::unexpected(enum_content(name, word, *content));
    }
    out = static_cast<E>(i);
    return {};
}

template <class T>
ReadResult<void> read_value(const ReplyValue& value, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        const auto* text = std::get_if<std::string_view>(&value.value);
        if (!text)
            return std::unexpected(invalid_type(value, "a string"));
        out.assign(*text);
        return {};
    } else if constexpr (std::is_same_v<T, bool>) {
        const auto* b = std::get_if<bool>(&value.value);
        if (!b)
            return std::unexpected(invalid_type(value, "a boolean"));
        out = *b;
        return {};
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        if (const auto* u = std::get_if<std::uint64_t>(&value.value)) {
            if (*u > 2147483647u)
                return std::unexpected(invalid_integer(value));
            out = static_cast<std::int32_t>(*u);
            return {};
        }
        if (const auto* i = std::get_if<std::int64_t>(&value.value)) {
            if (*i < -2147483648LL)
                return std::unexpected(invalid_integer(value));
            out = static_cast<std::int32_t>(*i);
            return {};
        }
        return std::unexpected(invalid_type(value, "i32"));
    } else if constexpr (kIsOptional<T>) {
        if (std::holds_alternative<std::nullptr_t>(value.value)) {
            out.reset();
            return {};
        }
        return read_value(value, out.emplace());
    } else if constexpr (kIsVector<T>) {
        const auto* array = std::get_if<ReplyArray>(&value.value);
        if (!array)
            return std::unexpected(invalid_type(value, "a sequence"));
        out.clear();
        out.reserve(array->size());
        for (const ReplyValue& element : *array) {
            TARN_TRY(read_value(element, out.emplace_back()));
        }
        return {};
    } else if constexpr (std::is_enum_v<T>) {
        return read_enum(value, out);
    } else {
        return read_record(value, out);
    }
}

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// The rule of the field of record member `Member`: required unless it is optional.
template <auto Member>
constexpr FieldRule<typename MemberOf<decltype(Member)>::Record> field_rule(
    base::Field<Member> field) {
    using R = typename MemberOf<decltype(Member)>::Record;
    using T = typename MemberOf<decltype(Member)>::Type;
    return {field.name, !kIsOptional<T>,
            [](const ReplyValue& value, R& out) { return read_value(value, out.*Member); }};
}

// The rules of a record, one per field of its table.
template <class R>
struct RecordTraits {
    static constexpr std::string_view name = base::FieldTable<R>::name;
    static constexpr std::array rules =
        std::apply([](const auto&... field) { return std::array{field_rule(field)...}; },
                   base::fields_of<R>());
};

template <>
struct EnumTraits<IconType> {
    static constexpr std::string_view name = "IconType";
    static constexpr std::array<std::string_view, 3> words = {"App", "Shell", "Custom"};
};
template <>
struct EnumTraits<UIAction> {
    static constexpr std::string_view name = "UIAction";
    static constexpr std::array<std::string_view, 4> words = {"MessageDialog", "YesNoDialog",
                                                              "OkCancelDialog", "CheckInDialog"};
};
template <>
struct EnumTraits<MessageLevel> {
    static constexpr std::string_view name = "MessageLevel";
    static constexpr std::array<std::string_view, 3> words = {"Info", "Warn", "Error"};
};

// Reads a whole record from `value`.
template <class R>
ReadResult<R> read_whole(const ReplyValue& value) {
    R out{};
    TARN_TRY(read_record(value, out));
    return out;
}

}  // namespace api::detail
