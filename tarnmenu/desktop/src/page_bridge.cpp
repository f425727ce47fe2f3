#include "page_bridge.hpp"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>

#include "page_args.hpp"

namespace tarnmenu::desktop {
namespace {

constexpr std::string_view kIndexRoute = "index.html";
constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kLogCommand = "plugin:log|log";
constexpr std::string_view kClipboardCommand = "plugin:clipboard|write_text";

std::string not_allowed(std::string_view name) {
    return std::string(name) + " not allowed";
}

// Reading events of a page's message: copies the message to `out` without its first top-level
// "cmd" member, and keeps that member's value as the name when it is a string. A message that
// is not an object stops the reading. Events only, no tree: the depth of the message costs no
// stack, neither here nor in the writer.
class CommandSplitter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CommandSplitter> {
  public:
    explicit CommandSplitter(rapidjson::Writer<rapidjson::StringBuffer>& out) : out_(out) {}

    std::optional<std::string>& name() { return name_; }

    bool Null() {
        return scalar([&] { return out_.Null(); });
    }
    bool Bool(bool value) {
        return scalar([&] { return out_.Bool(value); });
    }
    bool Int(int value) {
        return scalar([&] { return out_.Int(value); });
    }
    bool Uint(unsigned value) {
        return scalar([&] { return out_.Uint(value); });
    }
    bool Int64(std::int64_t value) {
        return scalar([&] { return out_.Int64(value); });
    }
    bool Uint64(std::uint64_t value) {
        return scalar([&] { return out_.Uint64(value); });
    }
    bool Double(double value) {
        return scalar([&] { return out_.Double(value); });
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        if (taking_name_) {
            taking_name_ = false;
            name_.emplace(text, length);
            return true;
        }
        return scalar([&] { return out_.String(text, length, copy); });
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        if (dropping_ > 0)
            return true;
        if (depth_ == 1 && !seen_cmd_ && std::string_view(text, length) == "cmd") {
            seen_cmd_ = true;
            taking_name_ = true;
            return true;
        }
        return out_.Key(text, length, copy);
    }
    bool StartObject() {
        return open(true, [&] { return out_.StartObject(); });
    }
    bool EndObject(rapidjson::SizeType) {
        return close([&] { return out_.EndObject(); });
    }
    bool StartArray() {
        return open(false, [&] { return out_.StartArray(); });
    }
    bool EndArray(rapidjson::SizeType) {
        return close([&] { return out_.EndArray(); });
    }

  private:
    // A "cmd" value that is not a string is dropped; the message then names no command.
    template <typename Write>
    bool scalar(Write write) {
        if (depth_ == 0)
            return false;  // not an object
        if (dropping_ > 0)
            return true;
        if (taking_name_) {
            taking_name_ = false;
            return true;
        }
        return write();
    }
    template <typename Write>
    bool open(bool object, Write write) {
        if (depth_ == 0 && !object)
            return false;
        ++depth_;
        if (dropping_ > 0 || taking_name_) {
            taking_name_ = false;
            ++dropping_;
            return true;
        }
        return write();
    }
    template <typename Write>
    bool close(Write write) {
        --depth_;
        if (dropping_ > 0) {
            --dropping_;
            return true;
        }
        return write();
    }

    rapidjson::Writer<rapidjson::StringBuffer>& out_;
    std::optional<std::string> name_;
    std::size_t depth_ = 0;
    std::size_t dropping_ = 0;  // depth inside a dropped "cmd" value
    bool seen_cmd_ = false;
    bool taking_name_ = false;
};

}  // namespace

std::string page_address(std::string_view route) {
    while (!route.empty() && route.front() == '/')
        route.remove_prefix(1);
    if (route == kIndexRoute)
        route = {};  // the router knows the index page by the root address only
    return std::string(kPageOrigin) + "/" + std::string(route);
}

std::expected<PageMessage, std::string> parse_page_message(std::string_view json) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    CommandSplitter splitter(writer);
    rapidjson::MemoryStream bytes(json.data(), json.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
    rapidjson::Reader reader;
    if (reader.Parse<kPageJsonParseFlags>(input, splitter).IsError())
        return std::unexpected(std::string("the message is not an object"));
    if (!splitter.name())
        return std::unexpected(std::string("the message names no command"));
    // The other members keep their order.
    return PageMessage{std::move(*splitter.name()), std::string(out.GetString(), out.GetSize())};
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
        doc.Parse<kPageJsonParseFlags>(message.args_json.data(), message.args_json.size());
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
