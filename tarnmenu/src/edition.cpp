/*
 * Works out the program's edition from its executable path and builds the notification identity
 * from that edition. product_name and app_user_model_id each compute their value once, in a
 * function-local static, and the identity is built from the product name.
 */
#include "edition.hpp"

#include "base/ascii.hpp"
#include "base/utf16.hpp"
#include "base/utf8.hpp"
#include "platform/package.hpp"
#include "upper_case.hpp"

namespace tarnmenu {
namespace {

// The executable path is read into a buffer of 256 UTF-16 units; a longer path keeps its
// first 255.
constexpr std::size_t kPathUnits = 255;

}  // namespace

// The path goes to UTF-16, is cut at its first NUL and then to 255 units, goes back to UTF-8, is
// decoded to code points and is upper-cased in full. Any failed conversion returns the Tarnfield
// default. A path longer than 255 units loses its ending, and so its suffix, and gives Tarnfield.
std::string edition_for_path(std::string_view path) {
    std::string result(kTarnfieldEdition);
    auto wide = base::to_utf16(path);
    if (!wide)
        return result;
    const auto nul = wide->find(u'\0');
    if (nul != std::u16string::npos)
        wide->resize(nul);
    if (wide->size() > kPathUnits)
        wide->resize(kPathUnits);
    const auto narrow = base::to_utf8(*wide);
    if (!narrow)
        return result;
    const auto points = base::decode_utf8(*narrow);
    if (!points)
        return result;
    const std::string upper = base::encode_utf8(to_upper_full(*points));
    const std::string suffix = "LARKSPIRE" + base::to_ascii_upper(platform::kExecutableSuffix);
    if (upper.ends_with(suffix))
        result = kLarkspireEdition;
    return result;
}

std::string app_user_model_id_for(std::string_view edition) {
    // Any edition other than Tarnfield, ignoring ASCII case, gives the Larkspire identity. An
    // empty text does too.
    const std::string_view name = base::equal_ignore_ascii_case(edition, kTarnfieldEdition)
                                      ? kTarnfieldEdition
                                      : kLarkspireEdition;
    std::string id = "ExplorerMenuFor";
    id.append(name);
    id.append("_w5hr3kq9ptn2c!ExplorerMenuFor");
    id.append(name);
    return id;
}

const std::string& product_name() {
    static const std::string name = [] {
        const auto path = platform::executable_path();
        // When the executable path cannot be had, the edition is Tarnfield.
        return path ? edition_for_path(*path) : std::string(kTarnfieldEdition);
    }();
    return name;
}

const std::string& app_user_model_id() {
    static const std::string id = app_user_model_id_for(product_name());
    return id;
}

}  // namespace tarnmenu
