#include "tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tarnmenu::desktop {
namespace {

constexpr const char* kIndicatorId = "tarnmenu";
constexpr const char* kTrayHostName = "org.kde.StatusNotifierWatcher";
constexpr const char* kTrayHostPath = "/StatusNotifierWatcher";
constexpr const char* kRegisterMethod = "RegisterStatusNotifierItem";
// Where the indicator publishes an icon: this, then its id with every other character than a
// letter or digit made "_".
constexpr const char* kItemFolder = "/org/ayatana/NotificationItem/";
constexpr const char* kLogTarget = "tarnmenu::tray";
// How long a tray host may take to accept the icon, and how often the icon is made anew when
// it does not.
constexpr guint kRegisterSeconds = 10;
constexpr int kMaxRemakes = 3;

struct ItemData {
    std::string id;
    std::shared_ptr<std::function<void(const TrayEvent&)>> on_event;
};

void on_activate(GtkMenuItem*, gpointer user) {
    const auto* item = static_cast<ItemData*>(user);
    (*item->on_event)(TrayEvent{TrayEvent::Kind::MenuItemClick, item->id});
}

void delete_item(gpointer data, GClosure*) {
    delete static_cast<ItemData*>(data);
}

// The image as a PNG file the tray host can read: <runtime folder>/tarnmenu-tray.png, written
// under a name of this process and renamed, so a reader never sees half a file.
std::string write_icon_file(GdkPixbuf* image) {
    if (!image)
        return {};
    const std::string folder = g_get_user_runtime_dir();
    const std::string path = folder + "/tarnmenu-tray.png";
    const std::string partial = path + "." + std::to_string(getpid());
    if (!gdk_pixbuf_save(image, partial.c_str(), "png", nullptr, nullptr))
        return {};
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        return {};
    return path;
}

// An icon given up, watched until it is gone: while it lives, its number's id is taken.
struct GivenUp {
    int number = 0;
    GWeakRef icon;
};

// The icons that have asked the tray host to show them, by object path: told by the bus
// connection's filter, on the connection's own thread.
struct Asked {
    std::mutex mutex;
    std::set<std::string> paths;

    void add(std::string path) {
        std::lock_guard lock(mutex);
        paths.insert(std::move(path));
    }
    void forget(const std::string& path) {
        std::lock_guard lock(mutex);
        paths.erase(path);
    }
    bool contains(const std::string& path) {
        std::lock_guard lock(mutex);
        return paths.contains(path);
    }
};

// The tray for the life of the process.
struct Tray {
    GtkWidget* menu = nullptr;  // one reference held here, across indicators
    std::string icon;
    std::shared_ptr<LogFacility> log;
    GDBusConnection* bus = nullptr;  // the caller's, which outlives the tray
    Asked asked;
    AppIndicator* indicator = nullptr;
    int number = 0;  // the current indicator's id number (indicator_id)
    bool host_present = false;
    bool registered = false;
    // The icon was registered and lost its host; told when the check finds it still without.
    bool lost_host = false;
    // The current icon missed the tray host at its start and was asked for on its behalf. Such
    // an icon lives on for good (see show_tray), holding the program's id: when it is not
    // registered it is asked for again rather than made anew.
    bool asked_for = false;
    guint check = 0;              // the pending registration check, or 0
    int remakes = 0;              // since the icon was last registered
    std::list<GivenUp> given_up;  // a list: a GWeakRef must not move
};

// The id of number `number`: "tarnmenu" for 1, then "tarnmenu-2", "tarnmenu-3", ...
std::string indicator_id(int number) {
    std::string id = kIndicatorId;
    if (number > 1)
        id += "-" + std::to_string(number);
    return id;
}

// The object path of the icon of number `number`.
std::string item_path(int number) {
    std::string path = kIndicatorId;
    if (number > 1)
        path += "_" + std::to_string(number);
    return kItemFolder + path;
}

void make_indicator(Tray& tray);

gboolean on_check(gpointer user);

// The answer to a registration asked on the current icon's behalf: an icon asked for is never
// made anew, so the answer is always the current icon's.
void on_registered_on_behalf(GObject* bus, GAsyncResult* result, gpointer user) {
    auto& tray = *static_cast<Tray*>(user);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) {
        g_variant_unref(reply);
        if (tray.host_present) {
            tray.registered = true;
            tray.remakes = 0;
            tray.lost_host = false;
        }
        return;
    }
    tray.log->write(LogLevel::Warn, kLogTarget,
                    std::string("the tray host did not take the tray icon: ") + error->message);
    g_error_free(error);
    if (!tray.host_present || tray.registered)
        return;
    // The call has had its time: the icon is asked for again at once.
    if (tray.check != 0)
        g_source_remove(tray.check);
    tray.check = g_idle_add(on_check, &tray);
}

// Asks the tray host to show the current icon, as the icon itself would have.
void register_on_behalf(Tray& tray) {
    tray.asked_for = true;
    const std::string path = item_path(tray.number);
    g_dbus_connection_call(tray.bus, kTrayHostName, kTrayHostPath, kTrayHostName, kRegisterMethod,
                           g_variant_new("(s)", path.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           static_cast<gint>(kRegisterSeconds * 1000), nullptr,
                           on_registered_on_behalf, &tray);
}

gboolean on_check(gpointer user) {
    auto& tray = *static_cast<Tray*>(user);
    tray.check = 0;
    if (tray.registered || !tray.host_present)
        return G_SOURCE_REMOVE;
    // A host that starts again usually takes the icon back by itself; only one that has not
    // by now is worth a word.
    if (std::exchange(tray.lost_host, false))
        tray.log->write(LogLevel::Warn, kLogTarget, "the tray icon lost the tray host");
    // The indicator can miss a tray host that was there before its own bus connection arrived:
    // its icon is then published but never asks to be shown, and an icon made anew may miss it
    // the same way. Such an icon is shown by asking for it.
    if (!tray.asked.contains(item_path(tray.number))) {
        tray.log->write(LogLevel::Warn, kLogTarget,
                        "the tray icon has not asked the tray host to show it; asking for it");
        register_on_behalf(tray);
        return G_SOURCE_REMOVE;
    }
    if (tray.remakes >= kMaxRemakes) {
        tray.log->write(LogLevel::Warn, kLogTarget,
                        "the tray icon is not registered with the tray host; given up");
        return G_SOURCE_REMOVE;
    }
    ++tray.remakes;
    if (tray.asked_for) {
        tray.log->write(LogLevel::Warn, kLogTarget,
                        "the tray icon is not registered with the tray host; asking for it again");
        register_on_behalf(tray);
        return G_SOURCE_REMOVE;
    }
    tray.log->write(LogLevel::Warn, kLogTarget,
                    "the tray icon is not registered with the tray host; making it anew");
    make_indicator(tray);
    return G_SOURCE_REMOVE;
}

void schedule_check(Tray& tray) {
    if (tray.check != 0)
        g_source_remove(tray.check);
    tray.check = g_timeout_add_seconds(kRegisterSeconds, on_check, &tray);
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer user) {
    auto& tray = *static_cast<Tray*>(user);
    const bool was_registered = std::exchange(tray.registered, connected);
    if (connected) {
        tray.remakes = 0;
        tray.lost_host = false;
        return;
    }
    if (was_registered)
        tray.lost_host = true;
    if (tray.host_present)
        schedule_check(tray);
}

// The smallest id number that no icon given up and still alive holds. The icons that are gone
// are forgotten here.
int free_number(Tray& tray) {
    for (auto it = tray.given_up.begin(); it != tray.given_up.end();) {
        if (gpointer alive = g_weak_ref_get(&it->icon)) {
            g_object_unref(alive);
            ++it;
            continue;
        }
        g_weak_ref_clear(&it->icon);
        it = tray.given_up.erase(it);
    }
    int number = 1;
    while (std::ranges::any_of(tray.given_up,
                               [&](const GivenUp& held) { return held.number == number; }))
        ++number;
    return number;
}

void make_indicator(Tray& tray) {
    // An icon that is given up may live on: a call of the indicator still on its way holds it,
    // and so does the indicator's own lost proxy (see show_tray). While it lives, its objects
    // stay on the bus at the paths that its id names, so an icon made anew under the same id
    // could publish nothing: it then gets an id of its own. Tray hosts remember the user's
    // choices for an icon by its id, so once the icon given up is gone (a weak reference
    // tells) the new one takes the program's id again. The icon given up is made passive
    // first: should it still register (its call answered late, or the host started again), it
    // stays hidden beside the new one.
    if (tray.indicator) {
        g_signal_handlers_disconnect_by_data(tray.indicator, &tray);  // it speaks no more here
        app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_PASSIVE);
        auto& given_up = tray.given_up.emplace_back();
        given_up.number = tray.number;
        g_weak_ref_init(&given_up.icon, tray.indicator);
        g_object_unref(tray.indicator);
    }
    tray.registered = false;
    tray.asked_for = false;
    tray.number = free_number(tray);
    tray.asked.forget(item_path(tray.number));  // a path that an icon given up and gone asked for
    tray.indicator =
        app_indicator_new(indicator_id(tray.number).c_str(),
                          tray.icon.empty() ? "application-x-executable" : tray.icon.c_str(),
                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    g_signal_connect(tray.indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(on_connection_changed), &tray);
    app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_menu(tray.indicator, GTK_MENU(tray.menu));
    if (tray.host_present)
        schedule_check(tray);
}

// Notes each registration that leaves on the bus connection, whoever sends it. Runs on the
// connection's thread; the message goes on unchanged.
GDBusMessage* note_registration(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer user) {
    if (incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_member(message), kRegisterMethod) != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), kTrayHostName) != 0)
        return message;
    GVariant* body = g_dbus_message_get_body(message);
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
        const gchar* path = nullptr;
        g_variant_get(body, "(&s)", &path);
        static_cast<Asked*>(user)->add(path);
    }
    return message;
}

void on_host_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer user) {
    auto& tray = *static_cast<Tray*>(user);
    tray.host_present = true;
    if (!tray.registered)
        schedule_check(tray);
}

void on_host_vanished(GDBusConnection*, const gchar*, gpointer user) {
    auto& tray = *static_cast<Tray*>(user);
    tray.host_present = false;
    if (tray.check != 0) {
        g_source_remove(tray.check);
        tray.check = 0;
    }
}

}  // namespace

void show_tray(const std::vector<TrayItem>& items, GdkPixbuf* image,
               std::function<void(const TrayEvent&)> on_event, GDBusConnection* bus,
               std::shared_ptr<LogFacility> log) {
    auto shared = std::make_shared<std::function<void(const TrayEvent&)>>(std::move(on_event));
    auto* tray = new Tray;  // lives as long as the process
    tray->log = std::move(log);
    tray->menu = gtk_menu_new();
    g_object_ref_sink(tray->menu);
    for (const auto& item : items) {
        if (item.id.empty()) {
            gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
        g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate),
                              new ItemData{item.id, shared}, delete_item, GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), entry);
    }
    gtk_widget_show_all(tray->menu);
    tray->icon = write_icon_file(image);

    // The indicator gets the session bus with an asynchronous g_bus_get and, at the same time,
    // watches the tray host's name. When the name is reported before the bus connection has
    // arrived, it builds its proxy of the host on a null connection and never registers; the
    // reference that the lost proxy call took keeps that indicator alive for good. `bus` is
    // made before the indicator (and the caller keeps it), so the indicator's g_bus_get finds
    // the connection there and nearly always completes first. It still loses now and then on
    // a busy machine (g_bus_get hands the connection over through a worker thread, which may
    // be late), at a start or when an icon is made anew: the watch below finds such an icon,
    // published but never asking to be shown (the filter sees every registration that leaves
    // the connection), and asks the tray host for it. The indicator makes its own proxy when
    // the host next starts, and registers itself from then on. Such an icon is never given up,
    // as it would live on under the program's id: when a host does not take it, it is asked
    // for again.
    tray->bus = bus;
    if (bus)
        g_dbus_connection_add_filter(bus, note_registration, &tray->asked, nullptr);
    make_indicator(*tray);
    if (bus) {
        g_bus_watch_name_on_connection(bus, kTrayHostName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_host_appeared, on_host_vanished, tray, nullptr);
    }
}

}  // namespace tarnmenu::desktop
