#pragma once
// A stand-in for the desktop's notification service: it owns org.freedesktop.Notifications on
// the session bus (serving Notify from a thread of its own) and records every notification it
// is sent. A silent one never answers, as a hung service does; the calls it holds are answered
// with an error when it ends.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace tarnmenu::desktop::testing {

class NotificationService {
  public:
    enum class Mode { Answers, Silent };

    // Connects to the bus at `address` and owns the service's name. Throws std::runtime_error
    // when it cannot.
    NotificationService(const std::string& address, Mode mode);
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // "app=<app name> title=<summary> body=<body>" of each Notify received, in order; waits up
    // to `limit` for at least `count`.
    std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds limit);

    // Called by the method handler on the service's thread.
    void received(std::string line, GDBusMethodInvocation* invocation);

  private:
    Mode mode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> received_;
    std::vector<GDBusMethodInvocation*> held_;
    BusService bus_;  // last: its thread calls into the members above
};

}  // namespace tarnmenu::desktop::testing
