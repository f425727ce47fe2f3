#pragma once
// The tray icon and its menu, through libayatana-appindicator3 (a StatusNotifierItem when a
// tray host is on the session bus, an XEmbed icon otherwise). Main thread only.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

#include "log_facility.hpp"
#include "shell_events.hpp"

namespace tarnmenu::desktop {

// Shows the tray icon with `items`, no tooltip and no title. `image` (may be null) is written
// to a PNG file under the user's runtime folder, since a tray host reads icons by file. Each
// click on an item calls `on_event` on the main thread. The icon stays until the process ends.
//
// `bus` is the session bus connection, already made (null without a session bus). While a tray
// host is on the bus the icon is watched: an icon that has not registered with the host within
// a few seconds of the host being there, or that lost it and was not taken back by then, is
// written to `log` as a warning. One that never asked the host to show it (the indicator
// missed the host) is registered on its behalf, and asked for again when the host does not take
// it; one that asked and was refused or not answered is made anew (at most a few times in a
// row). An icon made anew keeps the id "tarnmenu", by
// which tray hosts know it, unless the icon given up still lives; it then takes an id of its
// own ("tarnmenu-2", ...).
void show_tray(const std::vector<TrayItem>& items, GdkPixbuf* image,
               std::function<void(const TrayEvent&)> on_event, GDBusConnection* bus,
               std::shared_ptr<LogFacility> log);

}  // namespace tarnmenu::desktop
