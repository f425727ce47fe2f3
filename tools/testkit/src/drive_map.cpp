#include <cctype>
#include <cstdlib>
#include <system_error>

#include "testkit/testkit.hpp"

namespace testkit {
namespace {

constexpr const char* kVariable = "TARNFIELD_DRIVES";

std::filesystem::path entry(const std::filesystem::path& folder, char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return folder / (std::string(1, lower) + ":");
}

}  // namespace

DriveMap::DriveMap() {
    if (const char* old = std::getenv(kVariable))
        previous_ = old;
    setenv(kVariable, dir_.path().c_str(), 1);
}

DriveMap::~DriveMap() {
    if (previous_)
        setenv(kVariable, previous_->c_str(), 1);
    else
        unsetenv(kVariable);
}

void DriveMap::add(char letter, const std::filesystem::path& target) const {
    remove(letter);
    std::filesystem::create_directory_symlink(target, entry(dir_.path(), letter));
}

void DriveMap::remove(char letter) const {
    std::error_code ec;
    std::filesystem::remove(entry(dir_.path(), letter), ec);
}

}  // namespace testkit
