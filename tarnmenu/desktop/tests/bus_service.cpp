#include "bus_service.hpp"

#include <stdexcept>

namespace tarnmenu::desktop::testing {
namespace {

// Flag 4 of RequestName: do not queue. The name must be ours now, or another service answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

}  // namespace

GDBusConnection* connect_to_bus(const std::string& address, GError** error) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
}

std::optional<pid_t> owner_process(GDBusConnection* bus, const char* name, gint timeout_ms) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
    if (!reply)
        return std::nullopt;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    return static_cast<pid_t>(id);
}

BusService::BusService(const std::string& address, const char* xml, const char* path,
                       const char* name, const GDBusInterfaceVTable& vtable, gpointer user) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = connect_to_bus(address, &error);
    std::string failure;
    if (!connection_) {
        failure = std::string("no session bus: ") + error->message;
    } else {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        g_dbus_connection_register_object(connection_, path, node->interfaces[0], &vtable, user,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, kDoNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        guint32 reply = 0;
        if (owned) {
            g_variant_get(owned, "(u)", &reply);
            g_variant_unref(owned);
        }
        if (!owned)
            failure = std::string("cannot own ") + name + ": " + error->message;
        else if (reply != kPrimaryOwner)
            failure = std::string("another service owns ") + name;
    }
    g_main_context_pop_thread_default(context_);
    if (error)
        g_error_free(error);
    if (!failure.empty()) {
        if (connection_)
            g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        throw std::runtime_error(failure);
    }
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

void BusService::stop() {
    if (!thread_.joinable())
        return;
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
    thread_.join();
}

BusService::~BusService() {
    stop();
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

}  // namespace tarnmenu::desktop::testing
