#include "main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tarnmenu::desktop {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_main_thread() {
    main_thread_id.store(std::this_thread::get_id());
}

bool on_main_thread() {
    return main_thread_id.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> task) {
    auto* data = new std::function<void()>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, data, delete_task);
}

}  // namespace tarnmenu::desktop
