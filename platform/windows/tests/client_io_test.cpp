// How a client end's overlapped operation is judged once its wait is over (client_io.hpp),
// over a real pipe with a real read pending. The cancel of a pipe read ends it at once on
// Windows and under Wine, so an operation that outlives its cancel cannot be made: here the
// read is left running as if the cancel had not taken yet, and the wait for its end either
// times out or fails.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "client_io.hpp"

namespace platform::win {
namespace {

// A client end of a pipe of this test's own, with a one-byte read pending on its I/O block.
class PendingRead : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::wstring name =
            L"\\\\.\\pipe\\TarnClientIoTest-" + std::to_wstring(GetCurrentProcessId());
        server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 512, 512, 50,
                                   nullptr);
        ASSERT_NE(server_, INVALID_HANDLE_VALUE) << GetLastError();
        client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(client_, INVALID_HANDLE_VALUE) << GetLastError();
        io_.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(io_.event, nullptr);
        io_.bytes.assign(1, 0);
        io_.overlapped.hEvent = io_.event;
        ASSERT_FALSE(ReadFile(client_, io_.bytes.data(), 1, nullptr, &io_.overlapped));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }

    void TearDown() override {
        // A read still running ends with a byte from the server before its block goes.
        if (io_.event != nullptr && !HasOverlappedIoCompleted(&io_.overlapped)) {
            send_byte(0);
            WaitForSingleObject(io_.event, 5000);
        }
        if (client_ != INVALID_HANDLE_VALUE)
            CloseHandle(client_);
        if (server_ != INVALID_HANDLE_VALUE)
            CloseHandle(server_);
    }

    void send_byte(std::uint8_t byte) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(server_, &byte, 1, &written, nullptr)) << GetLastError();
    }

    HANDLE server_ = INVALID_HANDLE_VALUE;
    HANDLE client_ = INVALID_HANDLE_VALUE;
    PipeConnection::ClientIo io_;
};

// An operation that has not ended is stranded whatever its wait returned: a wait that timed
// out, and one that failed (here the OVERLAPPED's event is a handle without SYNCHRONIZE, which
// the wait refuses with access denied). The system still writes into the block afterwards,
// which is why it must not be used again.
TEST_F(PendingRead, AnOperationThatHasNotEndedIsStrandedWhateverTheWaitReturned) {
    HANDLE unwaitable = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), io_.event, GetCurrentProcess(), &unwaitable,
                                EVENT_MODIFY_STATE, FALSE, 0));
    const struct {
        const char* wait;
        HANDLE event;
    } waits[] = {{"times out", io_.event}, {"fails", unwaitable}};
    for (const auto& wait : waits) {
        SCOPED_TRACE(std::string("the wait ") + wait.wait);
        io_.stranded = false;
        // The system took the event when the read began; the wait uses this one.
        io_.overlapped.hEvent = wait.event;
        const auto ended = end_client_io(client_, io_, true);
        io_.overlapped.hEvent = io_.event;
        ASSERT_FALSE(ended.has_value());
        EXPECT_EQ(ended.error().kind, IoErrorKind::TimedOut) << ended.error().debug();
        EXPECT_TRUE(io_.stranded);
        EXPECT_FALSE(HasOverlappedIoCompleted(&io_.overlapped));
    }
    CloseHandle(unwaitable);
    send_byte(42);
    ASSERT_EQ(WaitForSingleObject(io_.event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(io_.bytes[0], 42) << "the stranded read wrote into its block";
}

}  // namespace
}  // namespace platform::win
