#include "notification_service.hpp"

#include <stdexcept>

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

NotificationService::NotificationService(const std::string& address, Mode mode) : mode_(mode) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
        g_main_context_pop_thread_default(context_);
        throw std::runtime_error(std::string("no session bus: ") + error->message);
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                      node->interfaces[0], &kVtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Flag 4: do not queue; the name must be ours now, or a real service would answer instead.
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_main_context_pop_thread_default(context_);
    if (!owned)
        throw std::runtime_error(std::string("cannot own the service's name: ") + error->message);
    guint32 reply = 0;
    g_variant_get(owned, "(u)", &reply);
    g_variant_unref(owned);
    if (reply != 1)  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        throw std::runtime_error("another notification service owns the name");
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

NotificationService::~NotificationService() {
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
    thread_.join();
    for (GDBusMethodInvocation* invocation : held_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "the service ended");
    }
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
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
