// The binary encoding of one message. Integers are little-endian; texts and lists carry a
// 64-bit count first.

#include "ipcaction/encoding.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "base/utf8.hpp"
#include "message_fields.hpp"

namespace ipc {
namespace {

// Lists never reserve more than this much element storage from a count read off the wire.
constexpr std::size_t kMaxListReserveBytes = std::size_t{1} << 20;

// Wire widths: the kind index is a uint32, each text or list count is a uint64, an ActionFlags
// word is four bytes, and a bool is a single byte that may only be 0 or 1.
constexpr std::size_t kIndexSize = 4;
constexpr std::size_t kCountSize = 8;
constexpr std::size_t kFlagsSize = 4;
constexpr std::size_t kBoolSize = 1;

// ---- sizes ----

class Sizer {
  public:
    // A text costs its 8-byte count plus its bytes, so "X:\\" takes 8 + 3 = 11 bytes.
    static std::size_t value(const std::string& text) { return kCountSize + text.size(); }
    static std::size_t value(bool) { return kBoolSize; }
    static std::size_t value(ActionFlags) { return kFlagsSize; }

    // A list costs its count plus each element's own size, so an empty list is just its eight
    // count bytes.
    template <typename T>
    static std::size_t value(const std::vector<T>& values) {
        std::size_t size = kCountSize;
        for (const T& element : values) {
            size += value(element);
        }
        return size;
    }

    // A record is the plain sum of its fields in table order, with no header or padding, so a
    // record whose table is empty costs 0.
    template <base::HasFieldTable T>
    static std::size_t value(const T& record) {
        std::size_t size = 0;
        base::for_each_field(
            record, [&size](std::string_view, const auto& field) { size += value(field); });
        return size;
    }
};

// ---- writing ----

// Writes into a buffer already sized exactly; never grows it.
class Writer {
  public:
    // The caller must supply room for every byte the writes put through out_, since nothing here
    // checks an end.
    explicit Writer(std::uint8_t* out) : out_(out) {}

    template <typename T>
    void integer(T value) {
        static_assert(std::is_unsigned_v<T>);
        // On a little-endian host the value's bytes are already in wire order and are copied at
        // once; otherwise the loop emits the lowest byte first, so 5u as a uint32 becomes 05 00 00
        // 00 either way.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out_, &value, sizeof value);
            out_ += sizeof value;
        } else {
            for (std::size_t i = 0; i < sizeof value; ++i) {
                *out_++ = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
    }

    // The count is written as a uint64 whatever the width of size_t, and an empty text writes only
    // its eight zero count bytes.
    void value(const std::string& text) {
        integer(static_cast<std::uint64_t>(text.size()));
        if (!text.empty()) {
            std::memcpy(out_, text.data(), text.size());
            out_ += text.size();
        }
    }

    void value(bool flag) { *out_++ = flag ? 1 : 0; }

    void value(ActionFlags flags) { integer(flags.bits); }

    template <typename T>
    void value(const std::vector<T>& values) {
        integer(static_cast<std::uint64_t>(values.size()));
        for (const T& element : values) {
            value(element);
        }
    }

    // Fields go out in the same table order that Sizer counted and Reader expects, which keeps the
    // size, the bytes and the decoding in step.
    template <base::HasFieldTable T>
    void value(const T& record) {
        base::for_each_field(record,
                             [this](std::string_view, const auto& field) { this->value(field); });
    }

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
        // Checking the bytes left before copying means a short input fails as UnexpectedEnd
        // without reading past end_.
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

    bool value(std::string& text) {
        std::uint64_t count = 0;
        if (!integer(count)) {
            return false;
        }
        // The 64-bit count is compared with the bytes left before it is cast to size_t, so a
        // forged count such as 2^63 fails here as UnexpectedEnd instead of being truncated.
        if (count > left()) {
            return fail(DecodeError::UnexpectedEnd);
        }
        const auto size = static_cast<std::size_t>(count);
        // Only the text's own bytes are validated. A multi-byte sequence cut by the count
        // therefore fails as InvalidText even when the byte after the text would complete it.
        if (!base::is_valid_utf8(std::span(at_, size))) {
            return fail(DecodeError::InvalidText);
        }
        text.assign(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return true;
    }

    bool value(bool& flag) {
        if (left() < 1) {
            return fail(DecodeError::UnexpectedEnd);
        }
        const std::uint8_t byte = *at_++;
        // Any byte other than 00 or 01 is rejected, so each bool has exactly one encoding.
        if (byte > 1) {
            return fail(DecodeError::InvalidBool);
        }
        flag = byte == 1;
        return true;
    }

    bool value(ActionFlags& flags) { return integer(flags.bits); }

    template <typename T>
    bool value(std::vector<T>& values) {
        std::uint64_t count = 0;
        if (!integer(count)) {
            return false;
        }
        // The reservation is capped at kMaxListReserveBytes / sizeof(T) elements, for example
        // 32768 when an element takes 32 bytes. A count of 2^63 therefore reserves only that, and
        // the loop fails at the first element the input cannot hold.
        constexpr std::uint64_t kMaxReserve = kMaxListReserveBytes / sizeof(T);
        values.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
        for (std::uint64_t i = 0; i < count; ++i) {
            // Each element is appended before it is read, so a failed read leaves a partly filled
            // element in values. The whole decode is then abandoned, and that element is discarded
            // with it.
            if (!value(values.emplace_back())) {
                return false;
            }
        }
        return true;
    }

    template <base::HasFieldTable T>
    bool value(T& record) {
        return base::for_each_field(
            record, [this](std::string_view, auto& field) { return this->value(field); });
    }

    // Records the error and returns false, so each failing read can end with `return fail(...)`,
    // and error() then names that failure.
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

// Builds the variant holding alternative I, default-constructed, and reads its fields in place.
template <std::size_t I>
std::expected<IpcMessage, DecodeError> decode_kind(Reader& reader) {
    IpcMessage message{std::in_place_index<I>};
    if (!reader.value(std::get<I>(message))) {
        return std::unexpected(reader.error());
    }
    return message;
}

// This is one decoder per variant alternative, indexed by the kind read at run time. index must be
// below kMessageKinds, which decode_message checks before calling.
template <std::size_t... I>
std::expected<IpcMessage, DecodeError> decode_index(std::size_t index, Reader& reader,
                                                    std::index_sequence<I...>) {
    using Decoder = std::expected<IpcMessage, DecodeError> (*)(Reader&);
    static constexpr Decoder kDecoders[] = {&decode_kind<I>...};
    return kDecoders[index](reader);
}

}  // namespace

// The 4 index bytes plus the body: GetAppPath gives 4, and GetDriveStatus{"X:\\"} gives 4 + 8 + 3
// = 15.
std::size_t message_size(const IpcMessage& message) {
    return kIndexSize + std::visit([](const auto& m) { return Sizer::value(m); }, message);
}

std::vector<std::uint8_t> encode_message(const IpcMessage& message) {
    // Sized once; the writer fills it without ever growing it.
    std::vector<std::uint8_t> bytes(message_size(message));
    encode_message_into(message, bytes);
    return bytes;
}

// out must hold at least message_size(message) bytes, since the index and then the body are
// written with no bound check.
void encode_message_into(const IpcMessage& message, std::span<std::uint8_t> out) {
    if (out.empty()) {
        return;  // never: every message has its index; tells the optimiser so
    }
    Writer writer(out.data());
    writer.integer(static_cast<std::uint32_t>(message.index()));
    std::visit([&writer](const auto& m) { writer.value(m); }, message);
}

std::expected<IpcMessage, DecodeError> decode_message(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    std::uint32_t index = 0;
    if (!reader.integer(index)) {
        return std::unexpected(reader.error());
    }
    // Rejecting the index before dispatch keeps kDecoders from being indexed out of range; 12 and
    // 0xFFFFFFFF both fail here.
    if (index >= kMessageKinds) {
        return std::unexpected(DecodeError::InvalidKind);
    }
    // Only the bytes the message needs are read, so anything after it in the input is accepted and
    // ignored.
    return decode_index(index, reader, std::make_index_sequence<kMessageKinds>{});
}

}  // namespace ipc
