/*
 * Stands in for the tray program on the pipe. The constructor creates the listener and starts an
 * accept thread, which starts one worker thread per connection. Each worker reads requests,
 * records them under lock_ and answers them from the Table or from built-in defaults; mode_ makes
 * workers answer, record without answering (Stall) or stop reading (Deaf). stop(), which the
 * destructor also calls, wakes the accept with a connection of its own and then joins every
 * thread. requests() returns a copy taken under the lock.
 */
#include "fake_tray.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <variant>

#include "ipcaction/encoding.hpp"

namespace tarnshell::testing {

namespace {

// Throws, so a FakeTray that cannot create the pipe fails its test at construction rather than
// serving nothing.
ipc::Listener make_listener() {
    auto listener = ipc::create_listener();
    if (!listener)
        throw std::runtime_error("cannot create the pipe: " + listener.error().debug());
    return std::move(*listener);
}

}  // namespace

FakeTray::FakeTray(Table table, Mode mode)
    : table_(std::move(table)), mode_(mode), listener_(make_listener()) {
    // Started in the body, so every member initializer has already run before the thread reads
    // table_, mode_ or listener_.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeTray::~FakeTray() {
    stop();
}

void FakeTray::stop() {
    // The exchange makes stop run once: a destructor after an explicit stop returns here.
    if (stopping_.exchange(true))
        return;
    // Wake the waiting accept with a connection of our own.
    (void)platform::pipe_open(ipc::kPipeName);
    // The acceptor is joined before workers_ is taken, so no worker can be added after the swap
    // and then missed.
    acceptor_.join();
    listener_.close();
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(lock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker.join();
}

std::vector<ipc::IpcMessage> FakeTray::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void FakeTray::clear_requests() {
    std::lock_guard guard(lock_);
    requests_.clear();
}

void FakeTray::accept_loop() {
    // The wake-up connection from stop() arrives with stopping_ set and is dropped here. It is
    // neither counted in connections_ nor served.
    while (true) {
        auto connection = listener_.accept();
        if (stopping_)
            return;
        if (!connection)
            continue;
        ++connections_;
        // workers_ is guarded because stop() swaps it out from another thread.
        std::lock_guard guard(lock_);
        workers_.emplace_back(
            [this, c = std::move(*connection)]() mutable { serve(std::move(c)); });
    }
}

// Sets Deaf, then waits up to ten seconds until every running worker has seen it (deaf_ reaches
// serving_). After it returns, no worker reads any more. A worker waiting in read_message notices
// within its 20 ms poll.
void FakeTray::deafen() {
    mode_ = Mode::Deaf;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (deaf_ < serving_ && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeTray::serve(ipc::Connection connection) {
    std::array<std::uint8_t, ipc::kRequestBufferSize> buffer{};
    constexpr std::chrono::milliseconds kPoll{20};
    ++serving_;
    bool deaf = false;
    while (!stopping_) {
        if (mode_ == Mode::Deaf) {
            // The exchange counts each worker into deaf_ only once, however often it loops.
            if (!std::exchange(deaf, true))
                ++deaf_;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The short poll lets the loop recheck mode_ and stopping_. A timeout just loops; any
        // other error, such as the peer closing, ends this worker.
        auto request = ipc::read_message(connection, buffer, kPoll);
        if (!request && request.error().is(ipc::IoCondition::TimedOut))
            continue;
        if (!request)
            break;
        {
            std::lock_guard guard(lock_);
            requests_.push_back(*request);
        }
        // Stall records the request but never replies.
        if (mode_ == Mode::Stall)
            continue;
        auto reply = answer(*request);
        if (!reply)
            continue;
        if (auto delay = table_.delays.find(request->index()); delay != table_.delays.end())
            std::this_thread::sleep_for(delay->second);
        // The exchange makes the overlong reply replace only the first answer after it is armed.
        if (overlong_once_.exchange(false)) {
            // A drive status whose drive text makes the whole reply 2001 bytes.
            const ipc::IpcMessage longer =
                ipc::ReturnDriveStatus{std::string(2001 - 13, 'D'), true};
            (void)ipc::write_message(longer, connection);
            continue;
        }
        (void)ipc::write_message(*reply, connection);
    }
    // Both counters are undone, so deafen's comparison stays right after a worker ends.
    if (deaf)
        --deaf_;
    --serving_;
}

// Entries in table_.replies win for their request kind over every default below. Kinds with no
// entry and no default get nullopt, and serve sends nothing for them.
std::optional<ipc::IpcMessage> FakeTray::answer(const ipc::IpcMessage& request) const {
    if (auto found = table_.replies.find(request.index()); found != table_.replies.end())
        return found->second;
    if (auto* echo = std::get_if<ipc::Echo>(&request))
        return ipc::Echo{echo->text};
    if (std::holds_alternative<ipc::GetAppPath>(request)) {
        if (table_.app_path)
            return ipc::ReturnAppPath{*table_.app_path};
        return ipc::ErrorStatus{"Failed to get app path"};
    }
    if (auto* status = std::get_if<ipc::GetDriveStatus>(&request)) {
        const bool api =
            std::ranges::find(table_.api_drives, status->drive) != table_.api_drives.end();
        return ipc::ReturnDriveStatus{status->drive, api};
    }
    if (auto* list = std::get_if<ipc::GetActionList>(&request)) {
        // The drive root is the first three characters, e.g. "X:\\a.txt" gives "X:\\". Anything
        // shorter has no root and gets an error reply.
        if (list->path.size() < 3)
            return ipc::ErrorStatus{"No drive root in " + list->path};
        const std::string root = list->path.substr(0, 3);
        const auto found = table_.menus.find(root);
        if (found == table_.menus.end())
            return ipc::ErrorStatus{"Drive " + root + " is no longer a client API drive"};
        return ipc::ReturnActionList{found->second};
    }
    if (auto* trigger = std::get_if<ipc::TriggerAction>(&request))
        return ipc::TriggerAcknowledge{trigger->action_name};
    return std::nullopt;
}

}  // namespace tarnshell::testing
