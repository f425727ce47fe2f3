// Compiled, not run: records and their field tables. As it is, it builds; with one of the
// macros below a table no longer matches its record, and the build must stop:
//   EXTRA_MEMBER              an aggregate gets a member its table does not list
//   EXTRA_CONSTRUCTED_MEMBER  the same for a record with a constructor
//   EXTRA_GREEDY_MEMBER       an aggregate gets a member whose type converts from anything
//                             (brace-initialising the record cannot count past it)
//   LISTED_TWICE              a table lists one member twice and another not at all
//   TOO_MANY_FIELDS           a table longer than the check takes

#include <string>
#include <string_view>
#include <tuple>

#include "base/field_table.hpp"

struct Point {
    int x = 0;
    std::string label;
#ifdef EXTRA_MEMBER
    int y = 0;
#endif
};

template <>
struct base::FieldTable<Point> {
    static constexpr std::string_view name = "Point";
    static constexpr std::tuple fields{
        Field<&Point::x>{"x"},
#ifdef LISTED_TWICE
        Field<&Point::x>{"label"},
#else
        Field<&Point::label>{"label"},
#endif
    };
};
static_assert(base::lists_every_member<Point>(), "field table of Point does not list every member");

// With a constructor: not an aggregate.
struct Span {
    Span() = default;
    explicit Span(int from_) : from(from_) {}
    int from = 0;
#ifdef EXTRA_CONSTRUCTED_MEMBER
    int to = 0;
#endif
};

template <>
struct base::FieldTable<Span> {
    static constexpr std::string_view name = "Span";
    static constexpr std::tuple fields{Field<&Span::from>{"from"}};
};
static_assert(base::lists_every_member<Span>(), "field table of Span does not list every member");

// Converts from anything, so from whatever stands in for a member when a record is
// brace-initialised.
struct Greedy {
    template <class T>
    Greedy(T) {}
};

struct Record {
    int x = 0;
#ifdef EXTRA_GREEDY_MEMBER
    Greedy g{0};
    int z = 0;
#endif
};

template <>
struct base::FieldTable<Record> {
    static constexpr std::string_view name = "Record";
    static constexpr std::tuple fields{Field<&Record::x>{"x"}};
};
static_assert(base::lists_every_member<Record>(),
              "field table of Record does not list every member");

#ifdef TOO_MANY_FIELDS
struct Long {
    int f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17;
};

template <>
struct base::FieldTable<Long> {
    static constexpr std::string_view name = "Long";
    static constexpr std::tuple fields{
        Field<&Long::f1>{"f1"},   Field<&Long::f2>{"f2"},   Field<&Long::f3>{"f3"},
        Field<&Long::f4>{"f4"},   Field<&Long::f5>{"f5"},   Field<&Long::f6>{"f6"},
        Field<&Long::f7>{"f7"},   Field<&Long::f8>{"f8"},   Field<&Long::f9>{"f9"},
        Field<&Long::f10>{"f10"}, Field<&Long::f11>{"f11"}, Field<&Long::f12>{"f12"},
        Field<&Long::f13>{"f13"}, Field<&Long::f14>{"f14"}, Field<&Long::f15>{"f15"},
        Field<&Long::f16>{"f16"}, Field<&Long::f17>{"f17"}};
};
static_assert(base::lists_every_member<Long>(), "field table of Long does not list every member");
#endif

int main() {
    Point point;
    Span span(1);
    int sum = 0;
    base::for_each_field(point, [&sum](std::string_view name, const auto&) {
        sum += static_cast<int>(name.size());
    });
    base::for_each_field(span, [&sum](std::string_view, int from) { sum += from; });
    return sum == 7 ? 0 : 1;
}
