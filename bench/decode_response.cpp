// Reading a full GetApiInfo reply (about 4096 bytes, 20 actions) with decode_response, beside
// RapidJSON's own parse of the same bytes into its DOM.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tarnclientapi/response.hpp"

namespace {

// Builds one action object. `pad` dots lengthen its description to size the reply. Every fourth
// action (i = 0, 4, 8, …) gets a YesNoDialog `ui_action`; the rest get null.
std::string action(int i, std::size_t pad) {
    const std::string n = std::to_string(i);
    std::string a = R"({"name":"Action )" + n + R"(","description":"Runs )" + n +
                    std::string(pad, '.') + R"(",)";
    a += R"("flags":["FILES"],)";
    if (i % 4 == 0) {
        a += R"("ui_action":{"action":"YesNoDialog","title":"Confirm )" + n +
             R"(","text":"Run it?","message_level":"Warn"},)";
    } else {
        a += R"("ui_action":null,)";
    }
    a += R"("icon":{"icon_type":"Custom","icon_index":)" + n + R"(,"icon_lib":"icons.dll"}})";
    return a;
}

// Builds the whole reply with 20 comma-separated actions. Since each action holds `pad` dots once,
// raising `pad` by 1 adds exactly 20 bytes.
std::string reply(std::size_t pad) {
    std::string r =
        R"({"type":"GetApiInfo","server_version":"2.4.1",)"
        R"("supported_requests":["GetApiInfo","RunAction","GetUrlForPath","GetPathStatus"],)"
        R"("menu_name":"Tarnfield","menu_desc":"Tarnfield file server actions",)"
        R"("menu_icon":{"icon_type":"App","icon_index":0},"actions":[)";
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            r += ',';
        r += action(i, pad);
    }
    r += "]}";
    return r;
}

// The reply padded to just under the 4096-byte read.
const std::string& sample() {
    // Computed once per process. This takes the largest `pad` whose reply still fits in 4096
    // bytes. The reply with one more dot exceeds 4096, so the sample lies within 20 bytes below
    // that limit.
    static const std::string text = [] {
        std::size_t pad = 0;
        while (reply(pad + 1).size() <= 4096)
            ++pad;
        return reply(pad);
    }();
    return text;
}

void BM_DecodeResponse(benchmark::State& state) {
    const std::string& text = sample();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    // A single decode before timing, so that a sample the decoder rejects is reported instead of
    // timed.
    if (!api::decode_response(bytes))
        state.SkipWithError("sample reply does not decode");
    for (auto _ : state) {
        auto r = api::decode_response(bytes);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    // Reports the sample's size, so the result shows how close to 4096 bytes it came.
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeResponse);

void BM_RapidJsonParseInsitu(benchmark::State& state) {
    const std::string& text = sample();
    // One byte more than the text, for the terminating NUL that `ParseInsitu` reads to find the
    // end.
    std::vector<char> buffer(text.size() + 1);
    for (auto _ : state) {
        // An in-situ parse overwrites the buffer, so each iteration must start from a fresh copy.
        // That copy is part of the timed work.
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        rapidjson::Document document;
        document.ParseInsitu(buffer.data());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonParseInsitu);

// For comparison only: the library's parse with the flags the reply reader needs.
void BM_RapidJsonParseInsituValidating(benchmark::State& state) {
    // Stop once the root value ends, reject invalid UTF-8, and keep numbers as their text instead
    // of converting them.
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag |
                                rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    const std::string& text = sample();
    std::vector<char> buffer(text.size() + 1);
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        rapidjson::Document document;
        document.ParseInsitu<kFlags>(buffer.data());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonParseInsituValidating);

void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& text = sample();
    for (auto _ : state) {
        rapidjson::Document document;
        // The parse takes an explicit length and leaves the input untouched, so no copy is needed
        // per iteration.
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonParse);

}  // namespace
