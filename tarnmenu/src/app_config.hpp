#pragma once
// The compiled-in identity of the tray program.

#include <optional>
#include <string>
#include <string_view>

namespace tarnmenu {

inline constexpr std::string_view kProductName = "File Explorer Menu for Tarnfield";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kDescription = "Tarnfield Explorer context menu";

// What the program's parts read of the application configuration.
struct AppConfig {
    std::optional<std::string> product_name = std::string(kProductName);
    std::string version = std::string(kVersion);
    std::string description = std::string(kDescription);
};

}  // namespace tarnmenu
