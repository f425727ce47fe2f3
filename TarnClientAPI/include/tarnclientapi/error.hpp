#pragma once
// The one error of the client-API library: a message text, printed as that text alone.

#include <string>

namespace api {

struct ClientApiError {
    std::string message;

    const std::string& text() const { return message; }
    friend bool operator==(const ClientApiError&, const ClientApiError&) = default;
};

}  // namespace api
