#pragma once
// A desktop's tray host, as far as a test needs one: it owns org.kde.StatusNotifierWatcher on
// the session bus (serving the watcher's methods, properties and signal from a thread of its
// own), records the items that register, and clicks an item's menu entry the way a tray host
// does, with com.canonical.dbusmenu's Event "clicked".

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace tarnmenu::desktop::testing {

struct TrayItemAddress {
    std::string service;  // the item's bus name
    std::string path;     // its object path
};

// How the host treats the first registration: taken, as by a host that is ready; answered with
// an error, as by a host that is not ready yet; or never answered, as by a host that hangs.
enum class FirstRegistration { Taken, Refused, Unanswered };

class TrayHost {
  public:
    // Connects to the bus at `address` and owns the watcher's name. Throws std::runtime_error
    // when it cannot.
    explicit TrayHost(const std::string& address,
                      FirstRegistration first = FirstRegistration::Taken);
    // Answers the registrations it held with an error.
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // The last item that registered since the start or forget_items(); waits up to `limit`.
    std::optional<TrayItemAddress> wait_for_item(std::chrono::milliseconds limit);
    void forget_items();
    // The process ids of the items registered since the start or forget_items() whose bus
    // names are still there.
    std::set<pid_t> registered_processes();

    // The labels of the item's menu entries, top to bottom (separators as "-").
    std::vector<std::string> menu_labels(const TrayItemAddress& item);
    // Clicks the entry labelled `label`; false when there is none or the call failed.
    bool click(const TrayItemAddress& item, const std::string& label);

    // Called by the watcher's method handler on the host's thread with a registration: what
    // the handler answers. On Hold the host has kept `invocation`, to answer when it goes.
    enum class Answer { Taken, Refused, Hold };
    Answer registered(TrayItemAddress item, GDBusMethodInvocation* invocation);

  private:
    struct Entry {
        int id = 0;
        std::string label;
        bool separator = false;
    };
    std::vector<Entry> menu_entries(const TrayItemAddress& item, std::string& menu_path);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<TrayItemAddress> item_;
    std::vector<TrayItemAddress> items_;
    FirstRegistration first_;
    bool first_seen_ = false;
    std::vector<GDBusMethodInvocation*> held_;
    BusService bus_;  // last: its thread calls into the members above
};

}  // namespace tarnmenu::desktop::testing
