#include "page_bridge.hpp"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/ascii.hpp"

namespace tarnmenu::desktop {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kLogCommand = "plugin:log|log";
constexpr std::string_view kClipboardCommand = "plugin:clipboard|write_text";

std::string not_allowed(std::string_view name) {
    return std::string(name) + " not allowed";
}

}  // namespace

bool is_own_page(std::string_view uri) {
    const auto colon = uri.find(':');
    return colon != std::string_view::npos &&
           base::equal_ignore_ascii_case(uri.substr(0, colon), kPageScheme);
}

std::string page_address(std::string_view route) {
    while (!route.empty() && route.front() == '/')
        route.remove_prefix(1);
    return std::string(kPageOrigin) + "/" + std::string(route);
}

std::expected<PageMessage, std::string> parse_page_message(std::string_view json) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject())
        return std::unexpected(std::string("the message is not an object"));
    const auto cmd = doc.FindMember("cmd");
    if (cmd == doc.MemberEnd() || !cmd->value.IsString())
        return std::unexpected(std::string("the message names no command"));
    PageMessage message;
    message.name.assign(cmd->value.GetString(), cmd->value.GetStringLength());
    doc.EraseMember(cmd);  // keeps the other members in their order
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    message.args_json.assign(out.GetString(), out.GetSize());
    return message;
}

BridgeResult dispatch_page_message(const PageMessage& message, std::string_view label,
                                   bool clipboard_allowed, const BridgeTargets& targets) {
    if (!message.name.starts_with(kPluginPrefix))
        return targets.command(message.name, message.args_json, label);
    if (message.name == kLogCommand) {
        const auto written = targets.log_record(message.args_json);
        if (!written)
            return std::unexpected(written.error());
        return std::string("null");
    }
    if (message.name == kClipboardCommand) {
        if (!clipboard_allowed)
            return std::unexpected(not_allowed(message.name));
        rapidjson::Document doc;
        doc.Parse(message.args_json.data(), message.args_json.size());
        const auto text = doc.IsObject() ? doc.FindMember("text") : doc.MemberEnd();
        if (!doc.IsObject() || text == doc.MemberEnd() || !text->value.IsString())
            return std::unexpected(std::string("missing required key text"));
        targets.write_clipboard(
            std::string_view(text->value.GetString(), text->value.GetStringLength()));
        return std::string("null");
    }
    return std::unexpected(not_allowed(message.name));
}

}  // namespace tarnmenu::desktop
