// Loaded into a program with LD_PRELOAD: the tray indicator's library gets its session bus
// connection only after its watch has seen the tray host, as on a busy machine where the worker
// thread that hands the connection over runs late. The indicator then misses the host: it never
// asks the host to show its icon. Each indicator passes itself to both calls, by which the two
// are paired; every other caller of either call is passed through unchanged. Main thread only,
// as the indicator's calls and callbacks are.

#include <dlfcn.h>
#include <gio/gio.h>

#include <map>
#include <string_view>

namespace {

using BusGet = void (*)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);
using WatchName = guint (*)(GBusType, const gchar*, GBusNameWatcherFlags, GBusNameAppearedCallback,
                            GBusNameVanishedCallback, gpointer, GDestroyNotify);

bool called_from_indicator(void* caller) {
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname &&
           std::string_view(info.dli_fname).find("libayatana-appindicator") !=
               std::string_view::npos;
}

// One indicator's connection, held until its watch has seen the host.
struct Held {
    GAsyncReadyCallback callback = nullptr;
    GAsyncResult* result = nullptr;  // once the connection has come
    bool host_seen = false;
};
std::map<gpointer, Held> held;  // by indicator

void hand_over(gpointer indicator) {
    const auto it = held.find(indicator);
    const Held connection = it->second;
    held.erase(it);
    connection.callback(nullptr, connection.result, indicator);
    g_object_unref(connection.result);
}

void on_connection(GObject*, GAsyncResult* result, gpointer indicator) {
    Held& connection = held.at(indicator);
    connection.result = G_ASYNC_RESULT(g_object_ref(result));
    if (connection.host_seen)
        hand_over(indicator);
}

struct Watch {
    GBusNameAppearedCallback appeared;
    GBusNameVanishedCallback vanished;
    gpointer indicator;
};

void on_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->appeared(bus, name, owner, watch->indicator);
    const auto it = held.find(watch->indicator);
    if (it == held.end() || it->second.host_seen)
        return;
    it->second.host_seen = true;
    if (it->second.result)
        hand_over(watch->indicator);
}

void on_vanished(GDBusConnection* bus, const gchar* name, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->vanished(bus, name, watch->indicator);
}

void free_watch(gpointer data) {
    delete static_cast<Watch*>(data);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void g_bus_get(GBusType type,
                                                                 GCancellable* cancellable,
                                                                 GAsyncReadyCallback callback,
                                                                 gpointer user) {
    static const auto next = reinterpret_cast<BusGet>(dlsym(RTLD_NEXT, "g_bus_get"));
    if (!called_from_indicator(__builtin_return_address(0)))
        return next(type, cancellable, callback, user);
    held[user] = Held{callback, nullptr, false};
    next(type, cancellable, on_connection, user);
}

extern "C" __attribute__((visibility("default"))) guint g_bus_watch_name(
    GBusType type, const gchar* name, GBusNameWatcherFlags flags, GBusNameAppearedCallback appeared,
    GBusNameVanishedCallback vanished, gpointer user, GDestroyNotify free_user) {
    static const auto next = reinterpret_cast<WatchName>(dlsym(RTLD_NEXT, "g_bus_watch_name"));
    if (!called_from_indicator(__builtin_return_address(0)) || !appeared || !vanished || free_user)
        return next(type, name, flags, appeared, vanished, user, free_user);
    return next(type, name, flags, on_appeared, on_vanished, new Watch{appeared, vanished, user},
                free_watch);
}
