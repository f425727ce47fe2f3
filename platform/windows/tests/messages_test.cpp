// System messages on Windows: FormatMessageW for error codes and HRESULTs, and the meaning of
// the error codes the pipe and file calls report.

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>

#include "platform/com/hresult_message.hpp"
#include "platform/io_error.hpp"
#include "wine.hpp"

namespace {

using platform::IoCondition;
using platform::IoError;

bool is_trimmed(const std::string& text) {
    return !text.empty() && text.back() != '\n' && text.back() != '\r' && text.back() != ' ';
}

TEST(WinMessages, SystemAndHresultTextsAreLookedUpAndTrimmed) {
    const std::string not_found = platform::system_message(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(is_trimmed(not_found)) << not_found;
    EXPECT_EQ(platform::system_message(0x7FFFFFF0), "Unknown error 2147483632");

    for (const std::uint32_t hr : {0x80070002u, 0x80070057u}) {
        const std::string text = platform::com::hresult_message(static_cast<std::int32_t>(hr));
        EXPECT_TRUE(is_trimmed(text)) << std::hex << hr << " " << text;
        EXPECT_EQ(text.find("Unknown error"), std::string::npos) << std::hex << hr;
    }
    // Windows has a text for E_NOINTERFACE; Wine's message table lacks it.
    const std::string no_interface =
        platform::com::hresult_message(static_cast<std::int32_t>(0x80004002u));
    if (wintest::running_under_wine() && no_interface == "Unknown error 0x80004002")
        std::cout << "Wine has no message for E_NOINTERFACE\n";
    else
        EXPECT_EQ(no_interface.find("Unknown error"), std::string::npos) << no_interface;
    EXPECT_EQ(platform::com::hresult_message(static_cast<std::int32_t>(0xA0001234u)),
              "Unknown error 0xA0001234");

    const IoError busy = IoError::os(ERROR_PIPE_BUSY);
    EXPECT_EQ(busy.debug(), "Os { code: 231, kind: ResourceBusy, message: \"" +
                                platform::system_message(ERROR_PIPE_BUSY) + "\" }");
}

TEST(WinMessages, NativeCodesHaveTheirConditions) {
    struct Case {
        DWORD code;
        IoCondition condition;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, IoCondition::NotFound},
        {ERROR_PATH_NOT_FOUND, IoCondition::NotFound},
        {ERROR_PIPE_BUSY, IoCondition::Busy},
        {ERROR_SEM_TIMEOUT, IoCondition::TimedOut},
        {ERROR_BROKEN_PIPE, IoCondition::BrokenPipe},
        {ERROR_NO_DATA, IoCondition::BrokenPipe},
        {ERROR_PIPE_NOT_CONNECTED, IoCondition::BrokenPipe},
        {ERROR_ACCESS_DENIED, IoCondition::PermissionDenied},
        {ERROR_OPERATION_ABORTED, IoCondition::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IoError::os(static_cast<int>(c.code)).condition(), c.condition) << c.code;
    EXPECT_EQ(IoError::timed_out().condition(), IoCondition::TimedOut);
}

}  // namespace
