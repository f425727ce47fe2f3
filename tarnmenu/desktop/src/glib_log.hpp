#pragma once
// Records of GLib, GTK, WebKit and the other libraries of the process go to the log facility,
// their log domain as the record's target ("glib" for records without a domain). Fatal
// records still end the process, as GLib decides.

#include <memory>

#include "log_facility.hpp"

namespace tarnmenu::desktop {

// Installs the route for the rest of the process (GLib allows one writer, set once).
void route_library_logs(std::shared_ptr<LogFacility> log);

}  // namespace tarnmenu::desktop
