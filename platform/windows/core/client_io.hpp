#pragma once
// Inside the Windows layer: what a client end's overlapped reads and writes run on, and how one
// of them ends.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/pipe.hpp"

namespace platform {

// What the system reads into or writes from while a client's operation runs: the OVERLAPPED,
// its event and the bytes. It lives apart from the caller's buffer, so that an operation that
// outlives its call (cancelled, and not ended within the grace) never writes into memory that
// was given back: such a block is stranded, the connection is dead, and the block is never
// freed.
struct PipeConnection::ClientIo {
    OVERLAPPED overlapped{};
    HANDLE event = nullptr;
    std::vector<std::uint8_t> bytes;
    bool stranded = false;

    ~ClientIo() {
        if (event != nullptr)
            CloseHandle(event);
    }
};

namespace win {

// How long a cancelled client operation may take to end before the connection is given up.
constexpr DWORD kCancelGraceMs = 100;

// The end of the operation that `io` runs on `handle`, once its wait is over: `cancelled` says
// that it was cancelled, and then its end is waited for up to kCancelGraceMs. Whether it has
// ended is the OVERLAPPED's to say (HasOverlappedIoCompleted), never the wait's: an operation
// that has not, whatever the wait returned (timed out, or failed), may still use the block, so
// the block is stranded and the call fails with the time-out. An operation that ended returns
// the bytes it moved; one that the cancel ended, or that failed, fails with its error (a
// cancelled one with the time-out: it may have moved some bytes, and the caller closes the
// connection).
std::expected<std::size_t, IoError> end_client_io(HANDLE handle, PipeConnection::ClientIo& io,
                                                  bool cancelled);

}  // namespace win
}  // namespace platform
