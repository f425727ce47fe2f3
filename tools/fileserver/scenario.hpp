#pragma once
// What the file server answers: the scenario file (format in README.md) read into ready reply
// texts, and the faults it injects.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fileserver {

struct Faults {
    unsigned fail_writes = 0;    // the next N request writes fail with EIO
    bool empty_reply = false;    // every reply is 0 bytes
    std::size_t reply_size = 0;  // grow every object reply to exactly this many bytes
    bool broken_json = false;    // every reply loses its last byte
    unsigned delay_ms = 0;       // sleep before answering a read
};

struct Scenario {
    std::optional<std::string> api_info;          // the reply to GetApiInfo
    std::map<std::string, std::string> actions;   // RunAction reply per action name
    std::map<std::string, std::string> requests;  // reply per other request type
    Faults faults;
};

std::expected<Scenario, std::string> parse_scenario(std::string_view json);
std::expected<Scenario, std::string> load_scenario(const std::string& file);

// The reply to one request text, before faults.
std::string answer(const Scenario& scenario, std::string_view request);

// The reply as the faults make it (size and broken JSON; not the empty reply or the delay).
std::string shape_reply(std::string reply, const Faults& faults);

}  // namespace fileserver
