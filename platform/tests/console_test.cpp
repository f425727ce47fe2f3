// Diagnostic lines: the parts of a line are joined in order and the line ends with one line
// feed, however long it is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.hpp"
#include "testkit/testkit.hpp"

namespace {

TEST(Console, LinesAreWrittenWholeWithTheirParts) {
    // Around the size up to which a line is put together on the stack, and far beyond it.
    const std::vector<std::size_t> sizes = {0, 1, 1022, 1023, 1024, 1025, 70000};
    testkit::StdoutCapture capture;
    platform::print_line("plain");
    platform::print_line({"a", "", "bc", std::string(3, 'd')});
    platform::print_line({});
    for (const std::size_t size : sizes)
        platform::print_line({std::string(size / 2, 'x'), std::string(size - size / 2, 'y')});
    const auto lines = capture.lines();

    ASSERT_EQ(lines.size(), 3 + sizes.size());
    EXPECT_EQ(lines[0], "plain");
    EXPECT_EQ(lines[1], "abcddd");
    EXPECT_EQ(lines[2], "");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t size = sizes[i];
        EXPECT_EQ(lines[3 + i], std::string(size / 2, 'x') + std::string(size - size / 2, 'y'))
            << "size " << size;
    }
}

}  // namespace
