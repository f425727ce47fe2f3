// TARN_TRY gives the value or passes the error up unchanged, evaluating its argument once.

#include "base/try.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>

namespace {

struct Failure {
    int code = 0;
    std::string text;
};

// A call that counts how often it runs and fails when `fail` is set.
struct Source {
    int calls = 0;
    std::expected<std::string, Failure> text(bool fail) {
        ++calls;
        if (fail)
            return std::unexpected(Failure{calls, "no text"});
        return "text " + std::to_string(calls);
    }
    std::expected<void, Failure> check(bool fail) {
        ++calls;
        if (fail)
            return std::unexpected(Failure{calls, "check failed"});
        return {};
    }
};

// Each function runs the macro once and then one step more, so that a failure that was not
// passed up shows as "after".
std::expected<std::string, Failure> value_of(Source& s, bool fail) {
    auto text = TARN_TRY(s.text(fail));
    return text + " after";
}

std::expected<std::string, Failure> after_check(Source& s, bool fail) {
    TARN_TRY(s.check(fail));
    return "after";
}

std::expected<int, std::string> converted(Source& s, bool fail) {
    auto text = TARN_TRY_MAP(s.text(fail), [](Failure f) { return f.text + "!"; });
    return static_cast<int>(text.size());
}

TEST(Try, GivesTheValueOrPassesTheErrorUp) {
    const struct {
        const char* name;
        bool fail;
        std::expected<std::string, Failure> (*run)(Source&, bool);
        std::string value;  // when it succeeds
        std::string error;  // when it fails
    } cases[] = {
        {"value", false, value_of, "text 1 after", ""},
        {"value, failed", true, value_of, "", "no text"},
        {"void", false, after_check, "after", ""},
        {"void, failed", true, after_check, "", "check failed"},
    };
    for (const auto& c : cases) {
        Source source;
        const auto result = c.run(source, c.fail);
        EXPECT_EQ(source.calls, 1) << c.name;
        ASSERT_EQ(result.has_value(), !c.fail) << c.name;
        if (c.fail) {
            EXPECT_EQ(result.error().code, 1) << c.name;
            EXPECT_EQ(result.error().text, c.error) << c.name;
        } else {
            EXPECT_EQ(*result, c.value) << c.name;
        }
    }
}

TEST(Try, MapPassesTheErrorThroughTheConversion) {
    Source source;
    EXPECT_EQ(converted(source, true), std::unexpected(std::string("no text!")));
    EXPECT_EQ(converted(source, false), 6);  // "text 2"
    EXPECT_EQ(source.calls, 2);
}

TEST(Try, MovesOutOnlyItsOwnCopy) {
    // A move-only value comes out of a temporary; a named result is copied, not emptied.
    auto owned = []() -> std::expected<int, Failure> {
        auto p = TARN_TRY((std::expected<std::unique_ptr<int>, Failure>(std::make_unique<int>(7))));
        return *p;
    };
    EXPECT_EQ(owned(), 7);

    std::expected<std::string, Failure> named("kept");
    auto copy = [&]() -> std::expected<std::string, Failure> { return TARN_TRY(named) + "!"; };
    EXPECT_EQ(copy(), "kept!");
    EXPECT_EQ(named, "kept");
}

TEST(Try, NestsInsideAnotherTry) {
    Source source;
    auto nested = [&](bool fail) -> std::expected<std::string, Failure> {
        return TARN_TRY(value_of(source, TARN_TRY(source.text(fail)).empty()));
    };
    EXPECT_EQ(nested(false), "text 2 after");
    auto failed = nested(true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 3);
    EXPECT_EQ(source.calls, 3);
}

}  // namespace
