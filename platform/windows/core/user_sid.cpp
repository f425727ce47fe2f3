#include "user_sid.hpp"

#include <sddl.h>

#include "wide.hpp"

namespace platform::win {
namespace {

// The largest TOKEN_USER taken: the structure and a SID of the most sub-authorities.
constexpr DWORD kTokenUserLimit = sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE;

}  // namespace

std::expected<std::vector<std::uint8_t>, IoError> own_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::unexpected(last_error());
    alignas(TOKEN_USER) std::uint8_t buffer[kTokenUserLimit];
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != FALSE;
    const IoError error = read ? IoError{} : last_error();
    CloseHandle(token);
    if (!read)
        return std::unexpected(error);
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    if (!IsValidSid(user))
        return std::unexpected(IoError::os(ERROR_INVALID_SID));
    const auto* bytes = static_cast<const std::uint8_t*>(user);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(user));
}

std::string sid_text(PSID sid) {
    LPSTR text = nullptr;
    if (sid == nullptr || !IsValidSid(sid) || !ConvertSidToStringSidA(sid, &text))
        return "(unreadable SID)";
    std::string out(text);
    LocalFree(text);
    return out;
}

}  // namespace platform::win
