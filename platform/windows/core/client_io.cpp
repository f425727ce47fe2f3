#include "client_io.hpp"

namespace platform::win {

std::expected<std::size_t, IoError> end_client_io(HANDLE handle, PipeConnection::ClientIo& io,
                                                  bool cancelled) {
    DWORD moved = 0;
    const bool done = GetOverlappedResultEx(handle, &io.overlapped, &moved,
                                            cancelled ? kCancelGraceMs : 0, FALSE) != FALSE;
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (!HasOverlappedIoCompleted(&io.overlapped)) {
        // Not ended, whether the wait timed out or failed: the system may still use the block.
        io.stranded = true;
        return std::unexpected(IoError::timed_out());
    }
    if (done)
        return moved;  // also when it completed just as the wait ended
    if (cancelled && error == ERROR_OPERATION_ABORTED)
        return std::unexpected(IoError::timed_out());
    return std::unexpected(IoError::os(static_cast<int>(error)));
}

}  // namespace platform::win
