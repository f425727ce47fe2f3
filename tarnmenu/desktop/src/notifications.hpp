#pragma once
// Desktop notifications through the session's freedesktop notification service
// (org.freedesktop.Notifications), sent without waiting for it: a service that is slow or never
// answers holds no thread, the main loop least of all.

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "app_handle.hpp"
#include "log_facility.hpp"

namespace tarnmenu::desktop {

// Sends `notification` under the application name `app_name` on `bus` and returns at once. Any
// thread. The service's answer arrives later on the main loop: a failure then (the service
// refused, or did not answer within the bus's call time-out) is written to `log` as a debug
// record and otherwise dropped.
void send_notification(GDBusConnection* bus, std::string_view app_name,
                       const Notification& notification, std::shared_ptr<LogFacility> log);

}  // namespace tarnmenu::desktop
