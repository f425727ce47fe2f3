#pragma once
// What the desktop shell reports to the program: tray events and run events of the event loop.

#include <string>

namespace tarnmenu::desktop {

// One entry of the tray menu: an item (id and title) or, with an empty id, a separator.
struct TrayItem {
    std::string id;
    std::string title;
};

struct TrayEvent {
    enum class Kind { MenuItemClick };
    Kind kind = Kind::MenuItemClick;
    std::string id;  // the clicked item's id
};

enum class RunEvent {
    ExitRequested,  // the last window has closed; the loop ends after the handler returns
    Exit,           // the loop has ended
};

}  // namespace tarnmenu::desktop
