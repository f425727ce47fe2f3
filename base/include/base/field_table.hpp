#pragma once
// Field tables: how a record lists its members for the code that walks them (an encoder, a
// reader, a text form), so that every walker sees the same fields in the same order under the
// same names.
//
// A record's table is a specialisation of FieldTable: `name`, the record's name as its texts
// show it, and `fields`, a tuple of Field, one per member, in declaration order. The check
// after it stops the build when the record has a member the table does not list:
//
//   template <>
//   struct base::FieldTable<Point> {
//       static constexpr std::string_view name = "Point";
//       static constexpr std::tuple fields{
//           Field<&Point::x>{"x"},
//           Field<&Point::y>{"y"},
//       };
//   };
//   static_assert(base::lists_every_member<Point>(),
//                 "field table of Point does not list every member");
//
// lists_every_member<T>() is false when the table lists a member twice or a member of another
// record, or lists nothing for a record that has members. The members are counted by binding
// the record to one name per listed field (a structured binding), for every record alike: a
// count that differs stops the build with the compiler's own error, which names the record and
// its count ("only 2 names provided for structured binding", "while 'T' decomposes into 3
// elements"). The binding sees each declared member once, whatever its type:
//   - a member whose type converts from anything (a constructor template) is one member;
//   - a C array is one member, however many elements it has;
//   - an empty base class is no member; members spread over a record and a base of it cannot be
//     bound at all (the compiler says so), and a record whose members all sit in one base binds
//     that base's, which its table cannot list (a pointer to them names the base);
//   - a reference member and a bit-field are one member each, but no pointer to one exists, so
//     a record holding one has no table that passes: records hold none.
// Tables list at most 16 fields; a longer one stops the build at binds_members' own assertion.
// fields_of and for_each_field check the table again, so a table whose own check was left out
// is still held to its record.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace base {

// One field: the member it names, and the name it goes by (a diagnostic name, a JSON key).
template <auto Member>
struct Field {
    std::string_view name;
};

// The field table of record T: `name` and `fields`, a tuple of Field.
template <class T>
struct FieldTable;

template <class T>
concept HasFieldTable = requires {
    FieldTable<std::remove_const_t<T>>::fields;
};

template <HasFieldTable T>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(FieldTable<std::remove_const_t<T>>::fields)>>;

namespace detail {

// The largest field table binds_members takes.
inline constexpr std::size_t max_fields = 16;

// Binds T's members to N names: compiles only when T has exactly N members. A build that stops
// in here met a field table of T that lists a number of fields other than T's member count:
// the compiler's note names T and its count. Nothing is run: the check calls it with no record.
template <class T, std::size_t N>
constexpr bool binds_members(T* record) {
    static_assert(N >= 1 && N <= max_fields,
                  "binds_members takes 1 to 16 fields: add the cases up to this table's count");
    if (record) {
        if constexpr (N == 1) {
            [[maybe_unused]] auto& [a] = *record;
        } else if constexpr (N == 2) {
            [[maybe_unused]] auto& [a, b] = *record;
        } else if constexpr (N == 3) {
            [[maybe_unused]] auto& [a, b, c] = *record;
        } else if constexpr (N == 4) {
            [[maybe_unused]] auto& [a, b, c, d] = *record;
        } else if constexpr (N == 5) {
            [[maybe_unused]] auto& [a, b, c, d, e] = *record;
        } else if constexpr (N == 6) {
            [[maybe_unused]] auto& [a, b, c, d, e, f] = *record;
        } else if constexpr (N == 7) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g] = *record;
        } else if constexpr (N == 8) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h] = *record;
        } else if constexpr (N == 9) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i] = *record;
        } else if constexpr (N == 10) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j] = *record;
        } else if constexpr (N == 11) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k] = *record;
        } else if constexpr (N == 12) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l] = *record;
        } else if constexpr (N == 13) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m] = *record;
        } else if constexpr (N == 14) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n] = *record;
        } else if constexpr (N == 15) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o] = *record;
        } else if constexpr (N == 16) {
            [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p] = *record;
        }
    }
    return true;
}

template <class M>
struct MemberPointer;
template <class R, class V>
struct MemberPointer<V R::*> {
    using Record = R;
};

template <auto A, auto B>
consteval bool same_member() {
    if constexpr (std::is_same_v<decltype(A), decltype(B)>)
        return A == B;
    else
        return false;
}

template <auto A, auto... Members>
consteval std::size_t times_listed() {
    return ((same_member<A, Members>() ? std::size_t{1} : std::size_t{0}) + ... + 0);
}

template <class T, class Fields>
struct TableCheck;
template <class T, auto... Members>
struct TableCheck<T, std::tuple<Field<Members>...>> {
    static consteval bool holds() {
        constexpr std::size_t listed = sizeof...(Members);
        if constexpr (!(std::is_same_v<typename MemberPointer<decltype(Members)>::Record, T> &&
                        ...)) {
            return false;
        } else if constexpr (!((times_listed<Members, Members...>() == 1) && ...)) {
            return false;
        } else if constexpr (listed == 0) {
            return std::is_empty_v<T>;
        } else {
            return binds_members<T, listed>(nullptr);
        }
    }
};

// A visit's answer as "go on": true after a visit that answers nothing.
template <class Visit, class Member>
constexpr bool visit_field(Visit& visit, std::string_view name, Member& member) {
    if constexpr (std::is_void_v<decltype(visit(name, member))>) {
        visit(name, member);
        return true;
    } else {
        return static_cast<bool>(visit(name, member));
    }
}

}  // namespace detail

// Whether T's table lists each of T's members exactly once (see the top of this file).
template <HasFieldTable T>
consteval bool lists_every_member() {
    using Fields = std::remove_cvref_t<decltype(FieldTable<T>::fields)>;
    return detail::TableCheck<T, Fields>::holds();
}

// The fields of T's table, held against T once more: the way to a table's fields for code
// that builds on them.
template <HasFieldTable T>
consteval const auto& fields_of() {
    static_assert(lists_every_member<T>(), "a field table does not list every member");
    return FieldTable<T>::fields;
}

// The walk: calls visit(name, member) for every field of `record` in table order; the member is
// const when the record is. A visit that answers bool stops the walk at its first false. Answers
// whether the walk reached the end (always, for a visit that answers nothing).
template <HasFieldTable T, class Visit>
constexpr bool for_each_field(T& record, Visit&& visit) {
    return std::apply(
        [&]<auto... Member>(const Field<Member>&... field) {
            return (detail::visit_field(visit, field.name, record.*Member) && ...);
        },
        fields_of<std::remove_const_t<T>>());
}

}  // namespace base
