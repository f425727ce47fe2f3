#pragma once
// The edition of the running program, from its executable's name, and the identity under
// which its notifications are shown. Both are computed once per process.

#include <string>
#include <string_view>

namespace tarnmenu {

inline constexpr std::string_view kTarnfieldEdition = "Tarnfield";
inline constexpr std::string_view kLarkspireEdition = "Larkspire";

// "Tarnfield" or "Larkspire" for the running executable.
const std::string& product_name();
// "ExplorerMenuFor<edition>_w5hr3kq9ptn2c!ExplorerMenuFor<edition>".
const std::string& app_user_model_id();

// The edition rule for one executable path (UTF-8): cut to its first 255 UTF-16 units,
// upper-cased in full, and tested for the ending "LARKSPIRE" plus the platform's executable
// suffix. A path that is not well-formed text gives Tarnfield.
std::string edition_for_path(std::string_view path);

// The application user model id for an edition name.
std::string app_user_model_id_for(std::string_view edition);

}  // namespace tarnmenu
