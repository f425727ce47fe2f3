// Interim stand-ins; removed on merge.
#include <brotli/decode.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "asset_table.hpp"
#include "commands.hpp"
#include "log_facility.hpp"
#include "page_json.hpp"

namespace tarnmenu {

CommandResult invoke_handler(std::string_view name, std::string_view, std::string_view window_label,
                             AppHandle& app, const CommandStates& states) {
    if (name == "get_action_state")
        return to_json(states.files.get());
    if (name == "get_app_details")
        return to_json(AppDetails{app.config().product_name.value_or(""), app.config().version,
                                  app.config().description});
    if (name == "close_window") {
        (void)app.request_close(window_label);
        return "null";
    }
    return std::unexpected("command " + std::string(name) + " not found");
}

const AssetEntry* AssetTable::find(std::string_view route) const {
    route = route.substr(0, route.find_first_of("?#"));
    std::string key(route.empty() ? "index.html" : route);
    if (key.front() != '/')
        key.insert(0, "/");
    for (const auto& k : {key, key + ".html", key + "/index.html", std::string("/index.html")})
        for (const auto& e : entries_)
            if (e.key == k)
                return &e;
    return nullptr;
}

std::expected<ServedAsset, std::string> AssetTable::serve(std::string_view route) const {
    const auto* e = find(route);
    if (!e)
        return std::unexpected("no asset");
    ServedAsset out{std::string(e->key), "text/html", {}};
    if (out.key.ends_with(".js"))
        out.content_type = "text/javascript";
    else if (out.key.ends_with(".css"))
        out.content_type = "text/css";
    else if (out.key.ends_with(".png"))
        out.content_type = "image/png";
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    size_t in_left = e->brotli.size();
    const uint8_t* in = e->brotli.data();
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t out_left = 0;
        r = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, nullptr, nullptr);
        size_t size = 0;
        const uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
        out.bytes.insert(out.bytes.end(), chunk, chunk + size);
    }
    BrotliDecoderDestroyInstance(state);
    if (r != BROTLI_DECODER_RESULT_SUCCESS)
        return std::unexpected("broken asset");
    return out;
}

std::expected<std::shared_ptr<LogFacility>, std::string> LogFacility::start(
    const std::filesystem::path& folder, std::string_view file_name) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return std::unexpected(ec.message());
    auto log = std::make_shared<LogFacility>();
    const auto path = folder / file_name;
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 40000)
        std::filesystem::remove(path);
    log->file_.open(path, std::ios::app);
    if (!log->file_)
        return std::unexpected("cannot open");
    return log;
}

void LogFacility::write(LogLevel level, std::string_view target, std::string_view message) {
    static constexpr const char* words[] = {"", "TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
    const std::string line = std::string(stamp) + "[" + words[static_cast<int>(level)] + "][" +
                             std::string(target) + "] " + std::string(message) + "\n";
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    file_ << line << std::flush;
}

std::expected<std::filesystem::path, std::string> log_folder(const AppConfig&) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data || !*data)
        return std::unexpected("no folder");
    return std::filesystem::path(data) / "org.tarnfield.explorermenu" / "logs";
}

std::expected<void, std::string> write_page_record(LogFacility& log, std::string_view args_json) {
    rapidjson::Document doc;
    doc.Parse(args_json.data(), args_json.size());
    if (!doc.IsObject() || !doc.HasMember("message") || !doc["message"].IsString())
        return std::unexpected("bad record");
    std::string target = "webview";
    if (doc.HasMember("location") && doc["location"].IsString())
        target = doc["location"].GetString();
    int level = doc.HasMember("level") && doc["level"].IsInt() ? doc["level"].GetInt() : 3;
    log.write(static_cast<LogLevel>(std::clamp(level, 1, 5)), target, doc["message"].GetString());
    return {};
}

}  // namespace tarnmenu

namespace tarnmenu {
const AssetTable& compiled_assets() {
    static const AssetTable table({});
    return table;
}
}  // namespace tarnmenu
