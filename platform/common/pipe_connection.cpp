// The parts of PipeConnection that every system shares: ownership and the diagnostic text.
// Reading, writing and closing are the system's own pipe.cpp.

#include <string>
#include <utility>

#include "platform/pipe.hpp"

namespace platform {

PipeConnection::PipeConnection(PipeConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalidHandle)),
      end_(other.end_),
      receive_timeout_(other.receive_timeout_),
      client_io_(std::exchange(other.client_io_, nullptr)) {}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kInvalidHandle);
        end_ = other.end_;
        receive_timeout_ = other.receive_timeout_;
        client_io_ = std::exchange(other.client_io_, nullptr);
    }
    return *this;
}

PipeConnection::~PipeConnection() {
    close();
}

std::string PipeConnection::debug() const {
    return "PipeConnection { handle: " + std::to_string(handle_) +
           (end_ == End::Server ? ", end: Server }" : ", end: Client }");
}

}  // namespace platform
