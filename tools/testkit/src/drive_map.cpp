#include <system_error>

#include "base/ascii.hpp"
#include "testkit/testkit.hpp"

namespace testkit {
namespace {

std::filesystem::path entry(const std::filesystem::path& folder, char letter) {
    return folder / (std::string(1, base::to_ascii_lower(letter)) + ":");
}

}  // namespace

void DriveMap::add(char letter, const std::filesystem::path& target) const {
    remove(letter);
    std::filesystem::create_directory_symlink(target, entry(dir_.path(), letter));
}

void DriveMap::remove(char letter) const {
    std::error_code ec;
    std::filesystem::remove(entry(dir_.path(), letter), ec);
}

}  // namespace testkit
