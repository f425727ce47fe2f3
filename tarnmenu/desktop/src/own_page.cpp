// is_own_page alone, so that the frame guard (frame_guard/) applies the same rule as the
// program without the rest of the bridge.

#include "base/ascii.hpp"
#include "page_bridge.hpp"

namespace tarnmenu::desktop {

bool is_own_page(std::string_view uri) {
    const auto colon = uri.find(':');
    return colon != std::string_view::npos &&
           base::equal_ignore_ascii_case(uri.substr(0, colon), kPageScheme);
}

}  // namespace tarnmenu::desktop
