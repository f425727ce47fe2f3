#include "server_check.hpp"

#include <aclapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "user_sid.hpp"
#include "wide.hpp"

namespace platform::win {
namespace {

// The lowest integrity level (the RID of a label SID, S-1-16-RID) of a server that is let in:
// that of the user's own programs.
constexpr DWORD kLowestServerLevel = SECURITY_MANDATORY_MEDIUM_RID;

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

std::string level_name(DWORD level) {
    if (level < SECURITY_MANDATORY_LOW_RID)
        return "untrusted";
    if (level < SECURITY_MANDATORY_MEDIUM_RID)
        return "low";
    if (level < SECURITY_MANDATORY_HIGH_RID)
        return "medium";
    if (level < SECURITY_MANDATORY_SYSTEM_RID)
        return "high";
    return "system";
}

// A mandatory label: its level and its SID's text.
struct Label {
    DWORD level = 0;
    std::string sid;
};

// The lowest level that a mandatory label ACE of `descriptor`'s SACL names, or nothing when
// there is no label. An ACE whose SID is not a label SID of one level fails with a text.
std::expected<std::optional<Label>, std::string> lowest_label(PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL sacl = nullptr;
    if (!GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted))
        return std::unexpected(last_error().message());
    if (!present || sacl == nullptr)
        return std::nullopt;
    SID_IDENTIFIER_AUTHORITY label_authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
    constexpr std::size_t kSidOffset = offsetof(SYSTEM_MANDATORY_LABEL_ACE, SidStart);
    std::optional<Label> lowest;
    for (DWORD i = 0; i < sacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(sacl, i, &entry))
            return std::unexpected(last_error().message());
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE)
            continue;
        // The SID must lie inside its ACE before any of it is read past the fixed part.
        const PSID sid = &static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(entry)->SidStart;
        if (header->AceSize < kSidOffset + GetSidLengthRequired(0) || !IsValidSid(sid) ||
            header->AceSize < kSidOffset + GetLengthSid(sid))
            return std::unexpected("a label entry holds no valid SID");
        if (*GetSidSubAuthorityCount(sid) != 1 ||
            std::memcmp(GetSidIdentifierAuthority(sid), &label_authority, sizeof label_authority) !=
                0)
            return std::unexpected("the label " + sid_text(sid) + " names no integrity level");
        const DWORD level = *GetSidSubAuthority(sid, 0);
        if (!lowest || level < lowest->level)
            lowest = Label{level, sid_text(sid)};
    }
    return lowest;
}

}  // namespace

std::expected<void, IoError> check_pipe_server(HANDLE handle, std::string_view name) {
    const std::string server = "the server of pipe " + std::string(name);
    auto own_sid = own_user_sid();
    if (!own_sid) {
        return std::unexpected(IoError::permission_denied(
            server + " cannot be checked: this process's user cannot be read: " +
            own_sid.error().message()));
    }
    std::vector<std::uint8_t>& own = *own_sid;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    const DWORD read = GetSecurityInfo(handle, SE_KERNEL_OBJECT,
                                       OWNER_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                                       &owner, nullptr, nullptr, nullptr, &raw);
    if (read != ERROR_SUCCESS) {
        return std::unexpected(IoError::permission_denied(
            server + " cannot be identified: " + system_message(static_cast<int>(read))));
    }
    const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw);
    if (owner == nullptr || !IsValidSid(owner))
        return std::unexpected(IoError::permission_denied(server + " has no owner"));
    if (!EqualSid(owner, own.data())) {
        return std::unexpected(IoError::permission_denied(server + " is owned by " +
                                                          sid_text(owner) + ", not by this user (" +
                                                          sid_text(own.data()) + ")"));
    }
    const auto label = lowest_label(descriptor.get());
    if (!label) {
        return std::unexpected(IoError::permission_denied(
            server + " has an integrity label that cannot be read: " + label.error()));
    }
    if (*label && (*label)->level < kLowestServerLevel) {
        return std::unexpected(
            IoError::permission_denied(server + " runs at " + level_name((*label)->level) +
                                       " integrity (label " + (*label)->sid + "), below medium"));
    }
    return {};
}

}  // namespace platform::win
