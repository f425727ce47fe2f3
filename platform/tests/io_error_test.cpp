// The meaning of each native error as the code outside the platform layer sees it.

#include "platform/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using platform::IoCondition;
using platform::IoError;

TEST(IoErrorCondition, NativeCodesMapToTheirMeaning) {
    const struct {
        IoError error;
        IoCondition condition;
    } cases[] = {
        {IoError::os(ENOENT), IoCondition::NotFound},
        {IoError::os(EAGAIN), IoCondition::Busy},
        {IoError::os(EWOULDBLOCK), IoCondition::Busy},
        {IoError::os(EINTR), IoCondition::Interrupted},
        {IoError::os(ETIMEDOUT), IoCondition::TimedOut},
        {IoError::timed_out(), IoCondition::TimedOut},
        {IoError::os(EPIPE), IoCondition::BrokenPipe},
        {IoError::os(ECONNRESET), IoCondition::BrokenPipe},
        {IoError::os(EADDRINUSE), IoCondition::AddressInUse},
        {IoError::os(EACCES), IoCondition::PermissionDenied},
        {IoError::os(EPERM), IoCondition::PermissionDenied},
        {IoError::os(ENOTCONN), IoCondition::Other},
        {IoError::os(EIO), IoCondition::Other},
        {IoError::invalid_data(), IoCondition::Other},
        {IoError::write_zero(), IoCondition::Other},
        {IoError::other("Unexpected response"), IoCondition::Other},
        {IoError::permission_denied("another user's server"), IoCondition::PermissionDenied},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.condition(), c.condition) << c.error.debug();
        EXPECT_TRUE(c.error.is(c.condition)) << c.error.debug();
    }
    EXPECT_FALSE(IoError::os(ENOENT).is(IoCondition::Busy));
}

}  // namespace
