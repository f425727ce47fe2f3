#include "tray_host.hpp"

#include <utility>

namespace tarnmenu::desktop::testing {
namespace {

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

void on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
               gpointer user) {
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        // An item names itself by its object path (or by a bus name, then at the usual path).
        TrayItemAddress item{sender, service};
        if (service[0] != '/')
            item = TrayItemAddress{service, "/StatusNotifierItem"};
        const auto answer = static_cast<TrayHost*>(user)->registered(item, invocation);
        if (answer == TrayHost::Answer::Hold)
            return;
        if (answer == TrayHost::Answer::Refused) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.Failed", "not ready for items");
            return;
        }
        g_dbus_connection_emit_signal(
            connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "StatusNotifierItemRegistered",
            g_variant_new("(s)", (item.service + item.path).c_str()), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* property, GError**, gpointer) {
    const std::string_view name = property;
    if (name == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion")
        return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
}

const GDBusInterfaceVTable kVtable = {on_method, on_property, nullptr, {}};

}  // namespace

TrayHost::TrayHost(const std::string& address, FirstRegistration first)
    : first_(first),
      bus_(address, kWatcherXml, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kVtable,
           this) {}

TrayHost::~TrayHost() {
    bus_.stop();
    for (GDBusMethodInvocation* invocation : held_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "the host is gone");
    }
}

TrayHost::Answer TrayHost::registered(TrayItemAddress item, GDBusMethodInvocation* invocation) {
    {
        std::lock_guard lock(mutex_);
        if (!std::exchange(first_seen_, true) && first_ != FirstRegistration::Taken) {
            if (first_ == FirstRegistration::Refused)
                return Answer::Refused;
            held_.push_back(invocation);  // answered, and so released, when the host goes
            return Answer::Hold;
        }
        items_.push_back(item);
        item_ = std::move(item);
    }
    changed_.notify_all();
    return Answer::Taken;
}

void TrayHost::forget_items() {
    std::lock_guard lock(mutex_);
    item_.reset();
    items_.clear();
}

std::set<pid_t> TrayHost::registered_processes() {
    std::vector<TrayItemAddress> items;
    {
        std::lock_guard lock(mutex_);
        items = items_;
    }
    std::set<pid_t> processes;
    for (const auto& item : items) {
        if (const auto pid = owner_process(bus_.connection(), item.service.c_str(), 5000))
            processes.insert(*pid);
    }
    return processes;
}

std::optional<TrayItemAddress> TrayHost::wait_for_item(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return item_.has_value(); });
    return item_;
}

std::vector<TrayHost::Entry> TrayHost::menu_entries(const TrayItemAddress& item,
                                                    std::string& menu_path) {
    std::vector<Entry> entries;
    GVariant* menu = g_dbus_connection_call_sync(
        bus_.connection(), item.service.c_str(), item.path.c_str(),
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!menu)
        return entries;
    GVariant* boxed = nullptr;
    g_variant_get(menu, "(v)", &boxed);
    menu_path = g_variant_get_string(boxed, nullptr);
    g_variant_unref(boxed);
    g_variant_unref(menu);

    GVariant* layout = g_dbus_connection_call_sync(
        bus_.connection(), item.service.c_str(), menu_path.c_str(), "com.canonical.dbusmenu",
        "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
        G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!layout)
        return entries;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed_child = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed_child);
        Entry entry;
        GVariant* properties = nullptr;
        g_variant_get_child(child, 0, "i", &entry.id);
        properties = g_variant_get_child_value(child, 1);
        const gchar* text = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &text))
            entry.label = text;
        const gchar* type = nullptr;
        if (g_variant_lookup(properties, "type", "&s", &type))
            entry.separator = std::string_view(type) == "separator";
        entries.push_back(entry);
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed_child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return entries;
}

std::vector<std::string> TrayHost::menu_labels(const TrayItemAddress& item) {
    std::string menu_path;
    std::vector<std::string> labels;
    for (const auto& entry : menu_entries(item, menu_path))
        labels.push_back(entry.separator ? "-" : entry.label);
    return labels;
}

bool TrayHost::click(const TrayItemAddress& item, const std::string& label) {
    std::string menu_path;
    for (const auto& entry : menu_entries(item, menu_path)) {
        if (entry.separator || entry.label != label)
            continue;
        GVariant* done = g_dbus_connection_call_sync(
            bus_.connection(), item.service.c_str(), menu_path.c_str(), "com.canonical.dbusmenu",
            "Event", g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0U),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!done)
            return false;
        g_variant_unref(done);
        return true;
    }
    return false;
}

}  // namespace tarnmenu::desktop::testing
