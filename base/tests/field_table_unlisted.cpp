// Compiled, not run: two records and their field tables. As it is, it builds; with
// EXTRA_MEMBER or EXTRA_CONSTRUCTED_MEMBER one of the records has a member its table does not
// list, and the build must stop.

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
        Field<&Point::label>{"label"},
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
