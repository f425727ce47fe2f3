#include "notification_service.hpp"

namespace tarnmenu::desktop::testing {
namespace {

constexpr const char* kServiceXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user) {
    auto* service = static_cast<NotificationService*>(user);
    const std::string_view name = method;
    if (name == "Notify") {
        const gchar* app = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, nullptr, nullptr, &summary, &body,
                      nullptr, nullptr, nullptr);
        service->received(std::string("app=") + app + " title=" + summary + " body=" + body,
                          invocation);
        return;
    }
    service->received({}, invocation);
}

const GDBusInterfaceVTable kVtable = {on_method, nullptr, nullptr, {}};

}  // namespace

NotificationService::NotificationService(const std::string& address, Mode mode)
    : mode_(mode),
      bus_(address, kServiceXml, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
           kVtable, this) {}

NotificationService::~NotificationService() {
    bus_.stop();
    for (GDBusMethodInvocation* invocation : held_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "the service ended");
    }
}

void NotificationService::received(std::string line, GDBusMethodInvocation* invocation) {
    {
        std::lock_guard lock(mutex_);
        if (mode_ == Mode::Silent) {
            held_.push_back(invocation);  // owned here until the service ends
        } else if (line.empty()) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.NotSupported", "not served here");
        } else {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u)", static_cast<guint32>(received_.size() + 1)));
        }
        if (!line.empty())
            received_.push_back(std::move(line));
    }
    changed_.notify_all();
}

std::vector<std::string> NotificationService::wait_for(std::size_t count,
                                                       std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
    return received_;
}

}  // namespace tarnmenu::desktop::testing
