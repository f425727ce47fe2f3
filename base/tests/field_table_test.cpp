// Field tables: the walk visits each listed member in table order under its name, and the check
// tells a table that lists every member of its record from one that repeats one, names another
// record's or lists none. (A table whose count differs from its record's stops the build: see
// field_table_unlisted.cpp.)

#include "base/field_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

// Named, not anonymous: clang would report the tables' names, which no test reads, as unused.
namespace field_table_test {

struct Sample {
    std::string text;
    int number = 0;
    std::vector<int> list;
};

// A record with constructors: not an aggregate.
struct Built {
    Built() = default;
    explicit Built(int first_) : first(first_) {}
    int first = 0;
    std::string second;
};

struct Empty {};

// Members that brace-initialising a record miscounts, each one member to the check: a type that
// converts from anything, a C array, and (no member at all) an empty base.
struct Greedy {
    template <class T>
    Greedy(T) {}
};
struct WithGreedy {
    int first = 0;
    Greedy greedy{0};
    int last = 0;
};
struct WithArray {
    int values[3] = {};
    std::string label;
};
struct WithEmptyBase : Empty {
    int first = 0;
    std::string second;
};

// Tables that the check turns down.
struct Unlisted {
    int number = 0;
};
struct Foreign {
    std::string text;
};
struct Repeated {
    std::string text;
    std::string other;
};
struct BuiltRepeated {
    BuiltRepeated() = default;
    int first = 0;
    int second = 0;
};

}  // namespace field_table_test

using namespace field_table_test;

template <>
struct base::FieldTable<Sample> {
    static constexpr std::string_view name = "Sample";
    static constexpr std::tuple fields{
        Field<&Sample::text>{"text"},
        Field<&Sample::number>{"number"},
        Field<&Sample::list>{"list"},
    };
};
template <>
struct base::FieldTable<Built> {
    static constexpr std::string_view name = "Built";
    static constexpr std::tuple fields{
        Field<&Built::first>{"first"},
        Field<&Built::second>{"second"},
    };
};
template <>
struct base::FieldTable<Empty> {
    static constexpr std::string_view name = "Empty";
    static constexpr std::tuple<> fields{};
};
template <>
struct base::FieldTable<WithGreedy> {
    static constexpr std::string_view name = "WithGreedy";
    static constexpr std::tuple fields{
        Field<&WithGreedy::first>{"first"},
        Field<&WithGreedy::greedy>{"greedy"},
        Field<&WithGreedy::last>{"last"},
    };
};
template <>
struct base::FieldTable<WithArray> {
    static constexpr std::string_view name = "WithArray";
    static constexpr std::tuple fields{
        Field<&WithArray::values>{"values"},
        Field<&WithArray::label>{"label"},
    };
};
template <>
struct base::FieldTable<WithEmptyBase> {
    static constexpr std::string_view name = "WithEmptyBase";
    static constexpr std::tuple fields{
        Field<&WithEmptyBase::first>{"first"},
        Field<&WithEmptyBase::second>{"second"},
    };
};
template <>
struct base::FieldTable<Unlisted> {
    static constexpr std::string_view name = "Unlisted";
    static constexpr std::tuple<> fields{};
};
template <>
struct base::FieldTable<Foreign> {
    static constexpr std::string_view name = "Foreign";
    static constexpr std::tuple fields{Field<&Sample::text>{"text"}};
};
template <>
struct base::FieldTable<Repeated> {
    static constexpr std::string_view name = "Repeated";
    static constexpr std::tuple fields{
        Field<&Repeated::text>{"text"},
        Field<&Repeated::text>{"other"},
    };
};
template <>
struct base::FieldTable<BuiltRepeated> {
    static constexpr std::string_view name = "BuiltRepeated";
    static constexpr std::tuple fields{
        Field<&BuiltRepeated::first>{"first"},
        Field<&BuiltRepeated::first>{"second"},
    };
};

namespace {

static_assert(base::lists_every_member<Sample>());
static_assert(base::lists_every_member<Built>());
static_assert(base::lists_every_member<Empty>());
static_assert(base::field_count<Sample> == 3 && base::field_count<const Empty> == 0);
static_assert(base::lists_every_member<WithGreedy>());
static_assert(base::lists_every_member<WithArray>());
static_assert(base::lists_every_member<WithEmptyBase>());
static_assert(!base::lists_every_member<Unlisted>(), "no member listed");
static_assert(!base::lists_every_member<Foreign>(), "another record's member");
static_assert(!base::lists_every_member<Repeated>(), "one member listed in place of another");
static_assert(!base::lists_every_member<BuiltRepeated>(), "the same, for a record with a ctor");

TEST(FieldTable, WalkVisitsEachMemberInOrderUnderItsName) {
    Sample sample{"a", 7, {1, 2}};
    std::vector<std::string_view> names;
    base::for_each_field(sample, [&names](std::string_view name, auto& member) {
        names.push_back(name);
        if constexpr (std::is_same_v<decltype(member), int&>)
            member = 8;  // the record's own member, not a copy
    });
    EXPECT_EQ(names, (std::vector<std::string_view>{"text", "number", "list"}));
    EXPECT_EQ(sample.number, 8);

    // A const record gives const members; a record with constructors is walked alike.
    const Built built(5);
    names.clear();
    int first = 0;
    base::for_each_field(built, [&](std::string_view name, auto& member) {
        static_assert(std::is_const_v<std::remove_reference_t<decltype(member)>>);
        names.push_back(name);
        if constexpr (std::is_same_v<decltype(member), const int&>)
            first = member;
    });
    EXPECT_EQ(names, (std::vector<std::string_view>{"first", "second"}));
    EXPECT_EQ(first, 5);
}

TEST(FieldTable, WalkStopsAtTheFirstFalseAndAnswersWhetherItReachedTheEnd) {
    struct Case {
        int stop_at;  // the visit that answers false; -1: none
        bool reached_end;
        int visits;
    };
    for (const Case c :
         {Case{-1, true, 3}, Case{0, false, 1}, Case{1, false, 2}, Case{2, false, 3}}) {
        Sample sample;
        int visits = 0;
        const bool end = base::for_each_field(
            sample, [&](std::string_view, const auto&) { return visits++ != c.stop_at; });
        EXPECT_EQ(end, c.reached_end) << "stop at " << c.stop_at;
        EXPECT_EQ(visits, c.visits) << "stop at " << c.stop_at;
    }

    Empty empty;
    int visits = 0;
    EXPECT_TRUE(
        base::for_each_field(empty, [&](std::string_view, const auto&) { return ++visits > 0; }));
    EXPECT_EQ(visits, 0);
}

}  // namespace
