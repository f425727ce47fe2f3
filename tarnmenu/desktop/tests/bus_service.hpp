#pragma once
// A service that a test puts on a session bus: a connection of its own to the bus, one object
// whose method calls and property reads go to the given vtable, a well-known name owned outright
// (never queued behind another owner), and a thread that serves the calls until the service
// ends.

#include <gio/gio.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>

namespace tarnmenu::desktop::testing {

// A connection of its own to the message bus at `address`, or null with `error` set.
GDBusConnection* connect_to_bus(const std::string& address, GError** error);

// The process id of the connection that owns `name` (a unique or well-known name) on `bus`;
// nullopt when no one owns it or the bus does not answer within `timeout_ms`.
std::optional<pid_t> owner_process(GDBusConnection* bus, const char* name, gint timeout_ms);

class BusService {
  public:
    // Connects to the bus at `address`, registers the first interface of `xml` at `path` with
    // `vtable` and `user` (which must outlive the service), owns `name` and starts serving.
    // Throws std::runtime_error when any step fails.
    BusService(const std::string& address, const char* xml, const char* path, const char* name,
               const GDBusInterfaceVTable& vtable, gpointer user);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    GDBusConnection* connection() const { return connection_; }

    // Ends the serving thread; no handler runs after it. The connection stays open until the
    // service goes.
    void stop();

  private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
};

}  // namespace tarnmenu::desktop::testing
