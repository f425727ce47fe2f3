/*
 * Encodes each ApiRequest alternative as a compact JSON object whose first member, "type", names
 * the request, followed by its fields in a fixed order. Encode is visited over the request variant
 * and builds each object with Writer. The constructor opens the object with "type", each member
 * call appends a comma-led pair, and finish closes it. finish must come last, since it moves the
 * buffer out.
 */
#include "tarnclientapi/request.hpp"

#include <string_view>

namespace api {
namespace {

class Writer {
  public:
    // Writing "type" first lets every later member start with a comma, without tracking whether a
    // member came before.
    explicit Writer(std::string_view kind) {
        out_ += "{\"type\":";
        text(kind);
    }

    Writer& member(std::string_view key, std::string_view value) {
        start(key);
        text(value);
        return *this;
    }

    // An empty vector is written as [].
    Writer& member(std::string_view key, const std::vector<std::string>& values) {
        start(key);
        out_ += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                out_ += ',';
            text(values[i]);
        }
        out_ += ']';
        return *this;
    }

    std::string finish() {
        out_ += '}';
        // After this call, the buffer is moved-from, so the writer is not used again.
        return std::move(out_);
    }

  private:
    void start(std::string_view key) {
        out_ += ',';
        text(key);
        out_ += ':';
    }

    // A JSON string: quotation mark, backslash and controls escaped, every other byte as is.
    void text(std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        for (const char c : s) {
            const auto b = static_cast<unsigned char>(c);
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (b < 0x20) {
                        out_ += "\\u00";
                        out_ += kHex[b >> 4];
                        out_ += kHex[b & 0xF];
                    } else {
                        // Bytes from 0x20 upward, including every byte of a multi-byte UTF-8
                        // sequence, are copied unchanged.
                        out_ += c;
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
};

struct Encode {
    std::string operator()(const request::GetApiInfo& r) const {
        return Writer("GetApiInfo").member("client_version", r.client_version).finish();
    }
    std::string operator()(const request::GetUrlForPath& r) const {
        return Writer("GetUrlForPath").member("relative_path", r.relative_path).finish();
    }
    std::string operator()(const request::GetPathStatus& r) const {
        return Writer("GetPathStatus")
            .member("relative_paths", r.relative_paths)
            .member("check_type", r.check_type)
            .finish();
    }
    std::string operator()(const request::RunAction& r) const {
        Writer writer("RunAction");
        writer.member("action", r.action).member("relative_paths", r.relative_paths);
        // An absent parameters field is left out of the object rather than written as null.
        if (r.parameters)
            writer.member("parameters", *r.parameters);
        return writer.finish();
    }
};

}  // namespace

std::string encode_request(const ApiRequest& request) {
    return std::visit(Encode{}, request);
}

}  // namespace api
