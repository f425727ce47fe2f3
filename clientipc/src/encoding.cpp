// The binary encoding of one message. Integers are little-endian; texts and lists carry a
// 64-bit count first.

#include "ipcaction/encoding.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "base/utf8.hpp"

namespace ipc {
namespace {

// Lists never reserve more than this much element storage from a count read off the wire.
constexpr std::size_t kMaxListReserveBytes = std::size_t{1} << 20;

constexpr std::size_t kIndexSize = 4;
constexpr std::size_t kCountSize = 8;
constexpr std::size_t kFlagsSize = 4;
constexpr std::size_t kBoolSize = 1;

// ---- sizes ----

std::size_t text_size(const std::string& text) {
    return kCountSize + text.size();
}

std::size_t texts_size(const std::vector<std::string>& texts) {
    std::size_t size = kCountSize;
    for (const std::string& text : texts) {
        size += text_size(text);
    }
    return size;
}

std::size_t action_size(const Action& action) {
    return text_size(action.name) + text_size(action.menu) + text_size(action.description) +
           kFlagsSize + text_size(action.icon);
}

std::size_t menu_size(const MenuConfig& menu) {
    std::size_t size =
        text_size(menu.menu) + text_size(menu.description) + text_size(menu.icon) + kCountSize;
    for (const Action& action : menu.actions) {
        size += action_size(action);
    }
    return size;
}

std::size_t fields_size(const Echo& m) {
    return text_size(m.text);
}
std::size_t fields_size(const GetAppPath&) {
    return 0;
}
std::size_t fields_size(const ReturnAppPath& m) {
    return text_size(m.path);
}
std::size_t fields_size(const GetActionList& m) {
    return text_size(m.path);
}
std::size_t fields_size(const ReturnActionList& m) {
    return menu_size(m.menu_config);
}
std::size_t fields_size(const GetDriveStatus& m) {
    return text_size(m.drive);
}
std::size_t fields_size(const ReturnDriveStatus& m) {
    return text_size(m.drive) + kBoolSize;
}
std::size_t fields_size(const TriggerAction& m) {
    return text_size(m.action_name) + texts_size(m.paths);
}
std::size_t fields_size(const TriggerAcknowledge& m) {
    return text_size(m.action_name);
}
std::size_t fields_size(const RequestList& m) {
    return text_size(m.list_name);
}
std::size_t fields_size(const ReturnList& m) {
    return texts_size(m.list);
}
std::size_t fields_size(const ErrorStatus& m) {
    return text_size(m.error);
}

// ---- writing ----

// Writes into a buffer already sized exactly; never grows it.
class Writer {
  public:
    explicit Writer(std::uint8_t* out) : out_(out) {}

    template <typename T>
    void integer(T value) {
        static_assert(std::is_unsigned_v<T>);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out_, &value, sizeof value);
            out_ += sizeof value;
        } else {
            for (std::size_t i = 0; i < sizeof value; ++i) {
                *out_++ = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
    }

    void text(const std::string& value) {
        integer(static_cast<std::uint64_t>(value.size()));
        if (!value.empty()) {
            std::memcpy(out_, value.data(), value.size());
            out_ += value.size();
        }
    }

    void texts(const std::vector<std::string>& values) {
        integer(static_cast<std::uint64_t>(values.size()));
        for (const std::string& value : values) {
            text(value);
        }
    }

    void boolean(bool value) { *out_++ = value ? 1 : 0; }

    void action(const Action& value) {
        text(value.name);
        text(value.menu);
        text(value.description);
        integer(value.flags.bits);
        text(value.icon);
    }

    void menu(const MenuConfig& value) {
        text(value.menu);
        text(value.description);
        text(value.icon);
        integer(static_cast<std::uint64_t>(value.actions.size()));
        for (const Action& entry : value.actions) {
            action(entry);
        }
    }

    void fields(const Echo& m) { text(m.text); }
    void fields(const GetAppPath&) {}
    void fields(const ReturnAppPath& m) { text(m.path); }
    void fields(const GetActionList& m) { text(m.path); }
    void fields(const ReturnActionList& m) { menu(m.menu_config); }
    void fields(const GetDriveStatus& m) { text(m.drive); }
    void fields(const ReturnDriveStatus& m) {
        text(m.drive);
        boolean(m.api_drive);
    }
    void fields(const TriggerAction& m) {
        text(m.action_name);
        texts(m.paths);
    }
    void fields(const TriggerAcknowledge& m) { text(m.action_name); }
    void fields(const RequestList& m) { text(m.list_name); }
    void fields(const ReturnList& m) { texts(m.list); }
    void fields(const ErrorStatus& m) { text(m.error); }

  private:
    std::uint8_t* out_;
};

// ---- reading ----

// A cursor over the input. Every read checks the bytes left first; the first failure is kept.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

    template <typename T>
    bool integer(T& value) {
        static_assert(std::is_unsigned_v<T>);
        if (left() < sizeof value) {
            return fail(DecodeError::UnexpectedEnd);
        }
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, at_, sizeof value);
        } else {
            value = 0;
            for (std::size_t i = 0; i < sizeof value; ++i) {
                value = static_cast<T>(value | (static_cast<T>(at_[i]) << (8 * i)));
            }
        }
        at_ += sizeof value;
        return true;
    }

    bool text(std::string& value) {
        std::uint64_t count = 0;
        if (!integer(count)) {
            return false;
        }
        if (count > left()) {
            return fail(DecodeError::UnexpectedEnd);
        }
        const auto size = static_cast<std::size_t>(count);
        if (!base::is_valid_utf8(std::span(at_, size))) {
            return fail(DecodeError::InvalidText);
        }
        value.assign(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return true;
    }

    bool boolean(bool& value) {
        if (left() < 1) {
            return fail(DecodeError::UnexpectedEnd);
        }
        const std::uint8_t byte = *at_++;
        if (byte > 1) {
            return fail(DecodeError::InvalidBool);
        }
        value = byte == 1;
        return true;
    }

    template <typename T, typename Element>
    bool list(std::vector<T>& values, Element element) {
        std::uint64_t count = 0;
        if (!integer(count)) {
            return false;
        }
        constexpr std::uint64_t kMaxReserve = kMaxListReserveBytes / sizeof(T);
        values.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
        for (std::uint64_t i = 0; i < count; ++i) {
            T& value = values.emplace_back();
            if (!(this->*element)(value)) {
                return false;
            }
        }
        return true;
    }

    bool action(Action& value) {
        return text(value.name) && text(value.menu) && text(value.description) &&
               integer(value.flags.bits) && text(value.icon);
    }

    bool menu(MenuConfig& value) {
        return text(value.menu) && text(value.description) && text(value.icon) &&
               list(value.actions, &Reader::action);
    }

    bool fields(Echo& m) { return text(m.text); }
    bool fields(GetAppPath&) { return true; }
    bool fields(ReturnAppPath& m) { return text(m.path); }
    bool fields(GetActionList& m) { return text(m.path); }
    bool fields(ReturnActionList& m) { return menu(m.menu_config); }
    bool fields(GetDriveStatus& m) { return text(m.drive); }
    bool fields(ReturnDriveStatus& m) { return text(m.drive) && boolean(m.api_drive); }
    bool fields(TriggerAction& m) { return text(m.action_name) && list(m.paths, &Reader::text); }
    bool fields(TriggerAcknowledge& m) { return text(m.action_name); }
    bool fields(RequestList& m) { return text(m.list_name); }
    bool fields(ReturnList& m) { return list(m.list, &Reader::text); }
    bool fields(ErrorStatus& m) { return text(m.error); }

    bool fail(DecodeError error) {
        error_ = error;
        return false;
    }
    DecodeError error() const { return error_; }

  private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    DecodeError error_ = DecodeError::UnexpectedEnd;
};

template <std::size_t I>
std::expected<IpcMessage, DecodeError> decode_kind(Reader& reader) {
    IpcMessage message{std::in_place_index<I>};
    if (!reader.fields(std::get<I>(message))) {
        return std::unexpected(reader.error());
    }
    return message;
}

template <std::size_t... I>
std::expected<IpcMessage, DecodeError> decode_index(std::size_t index, Reader& reader,
                                                    std::index_sequence<I...>) {
    using Decoder = std::expected<IpcMessage, DecodeError> (*)(Reader&);
    static constexpr Decoder kDecoders[] = {&decode_kind<I>...};
    return kDecoders[index](reader);
}

}  // namespace

std::size_t message_size(const IpcMessage& message) {
    return kIndexSize + std::visit([](const auto& m) { return fields_size(m); }, message);
}

std::vector<std::uint8_t> encode_message(const IpcMessage& message) {
    const std::size_t size = message_size(message);
    // Sized once; the writer fills it without ever growing it.
    std::vector<std::uint8_t> bytes(size);
    if (bytes.empty()) {
        return bytes;  // never: every message has its index; tells the optimiser so
    }
    Writer writer(bytes.data());
    writer.integer(static_cast<std::uint32_t>(message.index()));
    std::visit([&writer](const auto& m) { writer.fields(m); }, message);
    return bytes;
}

std::expected<IpcMessage, DecodeError> decode_message(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    std::uint32_t index = 0;
    if (!reader.integer(index)) {
        return std::unexpected(reader.error());
    }
    if (index >= kMessageKinds) {
        return std::unexpected(DecodeError::InvalidKind);
    }
    return decode_index(index, reader, std::make_index_sequence<kMessageKinds>{});
}

}  // namespace ipc
