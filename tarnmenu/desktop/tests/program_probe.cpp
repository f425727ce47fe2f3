#include "program_probe.hpp"

#include <chrono>

#include "app_config.hpp"
#include "ipcaction/pipe.hpp"
#include "log_facility.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu::desktop::testing {

bool pipe_answers() {
    auto handler = ipc::connect_ipc();
    if (!handler)
        return false;
    const ipc::IpcMessage ping{ipc::Echo{"ping"}};
    const auto reply =
        ipc::send_and_receive(ping, handler->ipc_stream, std::chrono::milliseconds(5000));
    return reply && *reply == ping;
}

std::filesystem::path program_log_file(const std::filesystem::path& data_dir) {
    const AppConfig config;
    return data_dir / config.identifier / "logs" / log_file_name(config);
}

bool file_has(const std::filesystem::path& file, std::string_view text) {
    for (const auto& line : testkit::read_lines(file))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace tarnmenu::desktop::testing
