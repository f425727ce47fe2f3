#include "dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace tarnmenu::desktop {
namespace {

GtkMessageType message_type(DialogLevel level) {
    switch (level) {
        case DialogLevel::Info:
            return GTK_MESSAGE_INFO;
        case DialogLevel::Warning:
            return GTK_MESSAGE_WARNING;
        case DialogLevel::Error:
            return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::Ok:
            return GTK_BUTTONS_OK;
        case DialogButtons::YesNo:
            return GTK_BUTTONS_YES_NO;
        case DialogButtons::OkCancel:
            return GTK_BUTTONS_OK_CANCEL;
    }
    return GTK_BUTTONS_OK;
}

// The answer of one dialog, given once: by its response, or false when it goes without one.
struct PendingAnswer {
    std::promise<bool> promise;
    bool given = false;

    void give(bool answer) {
        if (given)
            return;
        given = true;
        promise.set_value(answer);
    }
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    static_cast<PendingAnswer*>(data)->give(response == GTK_RESPONSE_OK ||
                                            response == GTK_RESPONSE_YES);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget*, gpointer data) {
    static_cast<PendingAnswer*>(data)->give(false);
}

void delete_answer(gpointer data, GClosure*) {
    auto* answer = static_cast<PendingAnswer*>(data);
    answer->give(false);
    delete answer;
}

GtkWidget* make_dialog(GtkDialogFlags flags, GtkMessageType type, GtkButtonsType buttons,
                       std::string_view title, std::string_view text) {
    const std::string message(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, flags, type, buttons, "%s", message.c_str());
    if (dialog)
        gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    return dialog;
}

}  // namespace

std::future<bool> show_message_dialog(const MessageDialog& dialog) {
    auto* answer = new PendingAnswer;
    auto future = answer->promise.get_future();
    GtkWidget* widget = make_dialog(GtkDialogFlags{}, message_type(dialog.level),
                                    buttons_type(dialog.buttons), dialog.title, dialog.text);
    if (!widget) {
        answer->give(false);
        delete answer;
        return future;
    }
    g_signal_connect(widget, "response", G_CALLBACK(on_response), answer);
    // The answer lives as long as the dialog; the last handler to go gives false when nothing
    // was answered.
    g_signal_connect_data(widget, "destroy", G_CALLBACK(on_destroy), answer, delete_answer,
                          GConnectFlags{});
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    gtk_widget_show(widget);
    return future;
}

void run_message_box(std::string_view text, std::string_view caption) {
    GtkWidget* widget =
        make_dialog(GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, caption, text);
    if (!widget)
        return;
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    gtk_dialog_run(GTK_DIALOG(widget));
    gtk_widget_destroy(widget);
}

}  // namespace tarnmenu::desktop
