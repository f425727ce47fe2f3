#include "notifications.hpp"

#include <string>

namespace tarnmenu::desktop {
namespace {

void on_answer(GObject* source, GAsyncResult* result, gpointer user) {
    std::unique_ptr<std::shared_ptr<LogFacility>> log(
        static_cast<std::shared_ptr<LogFacility>*>(user));
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (answer) {
        g_variant_unref(answer);
        return;
    }
    (*log)->write(LogLevel::Debug, "tarnmenu::notifications",
                  std::string("the notification was not shown: ") + error->message);
    g_error_free(error);
}

}  // namespace

void send_notification(GDBusConnection* bus, std::string_view app_name,
                       const Notification& notification, std::shared_ptr<LogFacility> log) {
    const std::string name(app_name);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* parameters =
        g_variant_new("(susss@as@a{sv}i)", name.c_str(), 0U, "", notification.title.c_str(),
                      notification.body.c_str(), g_variant_new_strv(nullptr, 0),
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1);
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_answer,
                           new std::shared_ptr<LogFacility>(std::move(log)));
}

}  // namespace tarnmenu::desktop
