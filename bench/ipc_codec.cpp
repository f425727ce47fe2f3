// Encoding and decoding of an action list reply close to the handler's 2000-byte limit.

#include <benchmark/benchmark.h>

#include <string>

#include "ipcaction/encoding.hpp"
#include "ipcaction/message.hpp"

namespace {

// Fourteen actions with flags 5 (FILES | MULTISELECT) and texts that lengthen with the index.
// Every text is prefixed by its count in the encoding, so the action count and the text lengths
// set the reply's encoded size.
ipc::IpcMessage action_list_reply() {
    ipc::MenuConfig menu("Tarnfield", "Actions of the Tarnfield file server");
    menu.set_icon("@DLL,1");
    for (int i = 0; i < 14; ++i) {
        const std::string name = "Action number " + std::to_string(i);
        menu.add_action(ipc::Action(
            name, name, "Runs server-side action " + std::to_string(i) + " on the selected items",
            ipc::ActionFlags{5}, "@SHELL,2"));
    }
    return ipc::ReturnActionList{std::move(menu)};
}

void BM_EncodeActionList(benchmark::State& state) {
    const ipc::IpcMessage message = action_list_reply();
    // The size is computed once, outside the loop, so only encode_message is timed; it also feeds
    // the bytes-per-second figure.
    const std::size_t size = ipc::message_size(message);
    for (auto _ : state) {
        auto bytes = ipc::encode_message(message);
        // Passing the data pointer to DoNotOptimize keeps the otherwise unused encode from being
        // optimised away.
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["message_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeActionList);

void BM_DecodeActionList(benchmark::State& state) {
    // The message is encoded once, before the loop, so each iteration times only decode_message
    // over this same byte vector.
    const std::vector<std::uint8_t> bytes = ipc::encode_message(action_list_reply());
    for (auto _ : state) {
        auto message = ipc::decode_message(bytes);
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["message_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeActionList);

}  // namespace
