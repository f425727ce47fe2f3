#include "tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tarnmenu::desktop {
namespace {

constexpr const char* kIndicatorId = "tarnmenu";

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

}  // namespace

void show_tray(const std::vector<TrayItem>& items, GdkPixbuf* image,
               std::function<void(const TrayEvent&)> on_event) {
    auto shared = std::make_shared<std::function<void(const TrayEvent&)>>(std::move(on_event));
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
        if (item.id.empty()) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
        g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate),
                              new ItemData{item.id, shared}, delete_item, GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);

    const std::string icon = write_icon_file(image);
    AppIndicator* indicator =
        app_indicator_new(kIndicatorId, icon.empty() ? "application-x-executable" : icon.c_str(),
                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // The indicator lives as long as the process: its reference is never given back.
}

}  // namespace tarnmenu::desktop
