#pragma once
// Message dialogs and the modal message box, made with GtkMessageDialog on the main thread.

#include <future>
#include <string_view>

#include "app_handle.hpp"

namespace tarnmenu::desktop {

// Shows `dialog` without owner window and returns at once. The future resolves exactly once:
// true for OK or Yes; false for No, Cancel, a dialog closed or destroyed without a choice, and
// a dialog that could not be made. Main thread only (the application handle carries calls
// there). The main thread must not wait on the future: the dialog needs its loop.
std::future<bool> show_message_dialog(const MessageDialog& dialog);

// A modal box with `text`, titled `caption`, with one OK button and no owner window; returns
// when it is closed (a nested main loop runs meanwhile). Main thread only.
void run_message_box(std::string_view text, std::string_view caption);

}  // namespace tarnmenu::desktop
