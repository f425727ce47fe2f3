#include "log_text.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace tarnshell {

std::string guid_text(const platform::com::GUID& guid) {
    const auto& d = guid.data4;
    std::array<char, 40> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  guid.data1, unsigned{guid.data2}, unsigned{guid.data3}, unsigned{d[0]},
                  unsigned{d[1]}, unsigned{d[2]}, unsigned{d[3]}, unsigned{d[4]}, unsigned{d[5]},
                  unsigned{d[6]}, unsigned{d[7]});
    return std::string(buffer.data());
}

std::string optional_guid_text(const platform::com::GUID* guid) {
    return guid == nullptr ? std::string("None") : "Some(" + guid_text(*guid) + ")";
}

std::string hresult_text(platform::com::HRESULT hr) {
    std::array<char, 24> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "HRESULT(0x%08X)", static_cast<std::uint32_t>(hr));
    return std::string(buffer.data());
}

std::string pointer_text(const void* pointer) {
    std::array<char, 24> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "0x%jx",
                  static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(pointer)));
    return std::string(buffer.data());
}

}  // namespace tarnshell
