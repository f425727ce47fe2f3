/*
 * Parses a JSON scenario into finished reply texts and fault settings, answers request texts from
 * it, and reshapes replies by those faults. parse_scenario walks the top-level keys. Each reply
 * entry under api_info, actions and requests becomes its final JSON text through reply_of, so
 * later answers only copy strings. Any unknown key or wrong type stops parsing with a message that
 * names where it was found, such as "actions.Archive: unknown key x". answer reads only the
 * request's type and action name before looking up a stored text, falling back to an Error reply;
 * shape_reply then pads or truncates that text.
 */
#include "scenario.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace fileserver {
namespace {

using rapidjson::Value;

// Serializes with the plain Writer, so the text has no whitespace between tokens.
std::string compact(const Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

// Produces {"type":"Error","error_msg":...,"warning":false} with the members in that order. The
// message is written with its explicit length because a string_view need not be NUL-terminated.
std::string error_reply(std::string_view message, bool warning = false) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.String("Error");
    writer.Key("error_msg");
    writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    writer.Key("warning");
    writer.Bool(warning);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// A reply entry: exactly one of "result" (members of `kind`'s reply), "error" (with an optional
// "warning"), "reply" (any JSON value, written as is) or "raw" (the string's bytes).
std::expected<std::string, std::string> reply_of(const Value& entry, std::string_view kind,
                                                 const std::string& where) {
    if (!entry.IsObject())
        return std::unexpected(where + ": a reply must be an object");
    // Counting forms rejects both an entry with none and one with two: {"result":{},"error":"x"}
    // gives 2 and fails.
    int forms = 0;
    for (const char* key : {"result", "error", "reply", "raw"})
        if (entry.HasMember(key))
            ++forms;
    if (forms != 1)
        return std::unexpected(where + ": give exactly one of result, error, reply, raw");
    // "warning" passes this check beside any form, but only the error branch reads it; with
    // result, reply or raw it is ignored.
    for (auto it = entry.MemberBegin(); it != entry.MemberEnd(); ++it) {
        const std::string_view key(it->name.GetString(), it->name.GetStringLength());
        if (key != "result" && key != "error" && key != "reply" && key != "raw" && key != "warning")
            return std::unexpected(where + ": unknown key " + std::string(key));
    }
    if (entry.HasMember("result")) {
        const Value& members = entry["result"];
        if (!members.IsObject())
            return std::unexpected(where + ": result must be an object");
        // The copy lives in its own Document so the values it copies are owned by that allocator.
        // "type" is added first, so it leads the reply: kind "ActionResult" and result
        // {"status":"OK"} give {"type":"ActionResult","status":"OK"}.
        rapidjson::Document reply;
        reply.SetObject();
        auto& alloc = reply.GetAllocator();
        reply.AddMember("type",
                        Value(kind.data(), static_cast<rapidjson::SizeType>(kind.size()), alloc),
                        alloc);
        for (auto it = members.MemberBegin(); it != members.MemberEnd(); ++it)
            reply.AddMember(Value(it->name, alloc), Value(it->value, alloc), alloc);
        return compact(reply);
    }
    if (entry.HasMember("error")) {
        const Value& text = entry["error"];
        if (!text.IsString())
            return std::unexpected(where + ": error must be a string");
        bool warning = false;
        if (entry.HasMember("warning")) {
            if (!entry["warning"].IsBool())
                return std::unexpected(where + ": warning must be true or false");
            warning = entry["warning"].GetBool();
        }
        return error_reply({text.GetString(), text.GetStringLength()}, warning);
    }
    // Any JSON value is accepted here, including a non-object such as ["Success"], which is what
    // lets a scenario send replies of the wrong shape.
    if (entry.HasMember("reply"))
        return compact(entry["reply"]);
    // With exactly one form present and the other three ruled out, this entry must use raw.
    const Value& raw = entry["raw"];
    if (!raw.IsString())
        return std::unexpected(where + ": raw must be a string");
    return std::string(raw.GetString(), raw.GetStringLength());
}

// The reply kind that answers a request type.
std::string_view reply_kind(std::string_view request_type) {
    // Only RunAction is answered by a differently named reply; every other type, GetApiInfo
    // included, is answered by a reply of its own name.
    return request_type == "RunAction" ? "ActionResult" : request_type;
}

// IsUint rejects negative, fractional and larger-than-unsigned numbers, so -1 or 1.5 give
// "faults.<name> must be a count".
std::expected<unsigned, std::string> count(const Value& v, const char* name) {
    if (!v.IsUint())
        return std::unexpected(std::string("faults.") + name + " must be a count");
    return v.GetUint();
}

std::expected<Faults, std::string> parse_faults(const Value& v) {
    Faults f;
    if (!v.IsObject())
        return std::unexpected("faults must be an object");
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        const Value& value = it->value;
        if (key == "fail_writes" || key == "delay_ms" || key == "reply_size") {
            auto n = count(value, key.c_str());
            if (!n)
                return std::unexpected(n.error());
            if (key == "fail_writes")
                f.fail_writes = *n;
            if (key == "delay_ms")
                f.delay_ms = *n;
            if (key == "reply_size")
                f.reply_size = *n;
        } else if (key == "empty_reply" || key == "broken_json") {
            if (!value.IsBool())
                return std::unexpected("faults." + key + " must be true or false");
            (key == "empty_reply" ? f.empty_reply : f.broken_json) = value.GetBool();
        } else {
            return std::unexpected("faults: unknown key " + key);
        }
    }
    return f;
}

std::expected<std::map<std::string, std::string>, std::string> reply_map(const Value& v,
                                                                         const std::string& name,
                                                                         bool by_request_type) {
    std::map<std::string, std::string> out;
    if (!v.IsObject())
        return std::unexpected(name + " must be an object");
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        // Under "requests" the key is the request type, so its reply kind follows reply_kind.
        // Under "actions" the key is an action name, and every reply is an ActionResult.
        auto reply = reply_of(it->value, by_request_type ? reply_kind(key) : "ActionResult",
                              name + "." + key);
        if (!reply)
            return std::unexpected(reply.error());
        // Assigning by key means that when a name repeats in the object, the later entry's reply
        // replaces the earlier one.
        out[key] = std::move(*reply);
    }
    return out;
}

}  // namespace

// The empty object {} is a valid scenario: no api_info, empty maps and default faults. A parse
// error reports rapidjson's English message and the byte offset where it occurred.
std::expected<Scenario, std::string> parse_scenario(std::string_view json) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError())
        return std::unexpected(std::string(rapidjson::GetParseError_En(doc.GetParseError())) +
                               " at offset " + std::to_string(doc.GetErrorOffset()));
    if (!doc.IsObject())
        return std::unexpected("the scenario must be a JSON object");

    Scenario s;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        if (key == "api_info") {
            auto reply = reply_of(it->value, "GetApiInfo", "api_info");
            if (!reply)
                return std::unexpected(reply.error());
            s.api_info = std::move(*reply);
        } else if (key == "actions" || key == "requests") {
            // key == "requests" selects per-key reply kinds; for "actions" it is false.
            auto map = reply_map(it->value, key, key == "requests");
            if (!map)
                return std::unexpected(map.error());
            (key == "actions" ? s.actions : s.requests) = std::move(*map);
        } else if (key == "faults") {
            auto faults = parse_faults(it->value);
            if (!faults)
                return std::unexpected(faults.error());
            s.faults = *faults;
        } else {
            return std::unexpected("unknown key " + key);
        }
    }
    return s;
}

// Binary mode keeps the bytes unchanged for the parser. The open-failure message does not name the
// file.
std::expected<Scenario, std::string> load_scenario(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open the file");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_scenario(text.str());
}

// A request that is not a JSON object with a string "type" gets "Bad request". GetApiInfo without
// api_info in the scenario gets an Error rather than an empty reply.
std::string answer(const Scenario& scenario, std::string_view request) {
    rapidjson::Document doc;
    doc.Parse(request.data(), request.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("type") || !doc["type"].IsString())
        return error_reply("Bad request");
    const std::string type(doc["type"].GetString(), doc["type"].GetStringLength());
    if (type == "GetApiInfo")
        return scenario.api_info ? *scenario.api_info : error_reply("No API information");
    if (type == "RunAction") {
        if (!doc.HasMember("action") || !doc["action"].IsString())
            return error_reply("Bad request");
        const std::string name(doc["action"].GetString(), doc["action"].GetStringLength());
        const auto it = scenario.actions.find(name);
        return it != scenario.actions.end() ? it->second : error_reply("Unknown action: " + name);
    }
    // Every type other than GetApiInfo and RunAction, even one named "ActionResult", is looked up
    // by its exact text in requests.
    const auto it = scenario.requests.find(type);
    return it != scenario.requests.end() ? it->second : error_reply("Unsupported request: " + type);
}

// Example: a 100-byte reply and reply_size 4096 keep 99 bytes, add the 12-byte opener, 3983 'x'
// and the closing two bytes: 99+12+3983+2 = 4096. A reply_size below reply.size()+13, a non-object
// reply or reply_size 0 leaves the reply unchanged.
std::string shape_reply(std::string reply, const Faults& faults) {
    // Grow an object reply by a filler member that every reader skips.
    constexpr std::string_view kOpen = ",\"padding\":\"";
    const std::size_t frame = kOpen.size() + 2;  // the filler's closing quote and the '}'
    if (faults.reply_size > 0 && reply.size() >= 2 && reply.back() == '}' &&
        faults.reply_size >= reply.size() + frame - 1) {
        const std::size_t fill = faults.reply_size - (reply.size() - 1) - frame;
        reply.pop_back();
        reply.append(kOpen);
        reply.append(fill, 'x');
        reply.append("\"}");
    }
    // Truncation comes after padding, so with both faults a padded reply ends one byte short of
    // reply_size and loses its closing '}'.
    if (faults.broken_json && !reply.empty())
        reply.pop_back();
    return reply;
}

}  // namespace fileserver
