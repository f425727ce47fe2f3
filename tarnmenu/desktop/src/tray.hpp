#pragma once
// The tray icon and its menu, through libayatana-appindicator3 (a StatusNotifierItem when a
// tray host is on the session bus, an XEmbed icon otherwise). Main thread only.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <vector>

#include "shell_events.hpp"

namespace tarnmenu::desktop {

// Shows the tray icon with `items`, no tooltip and no title. `image` (may be null) is written
// to a PNG file under the user's runtime folder, since a tray host reads icons by file. Each
// click on an item calls `on_event` on the main thread. The icon stays until the process ends.
void show_tray(const std::vector<TrayItem>& items, GdkPixbuf* image,
               std::function<void(const TrayEvent&)> on_event);

}  // namespace tarnmenu::desktop
