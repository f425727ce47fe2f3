#pragma once
// One JSON value of a server reply, kept until the reply's kind is known.
//
// A ReplyValue is a view: its texts, arrays and objects point into the storage of the
// ReplyDocument (or of the reply reader) that made it, and stay valid as long as that storage.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <variant>

#include "tarnclientapi/error.hpp"

namespace api {

struct ReplyValue;
struct ReplyMember;

// Elements of an array, in document order.
class ReplyArray {
  public:
    ReplyArray() = default;
    ReplyArray(const ReplyValue* first, std::size_t count) : first_(first), count_(count) {}
    const ReplyValue* begin() const { return first_; }
    const ReplyValue* end() const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const ReplyValue& operator[](std::size_t i) const;

  private:
    const ReplyValue* first_ = nullptr;
    std::size_t count_ = 0;
};

// Members of an object in document order; a repeated key stands as two members.
class ReplyObject {
  public:
    ReplyObject() = default;
    ReplyObject(const ReplyMember* first, std::size_t count) : first_(first), count_(count) {}
    const ReplyMember* begin() const { return first_; }
    const ReplyMember* end() const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const ReplyMember& operator[](std::size_t i) const;

  private:
    const ReplyMember* first_ = nullptr;
    std::size_t count_ = 0;
};

struct ReplyValue {
    // Numbers: unsigned 64-bit, signed 64-bit (negative values) or double (fraction, exponent,
    // -0, or an integer beyond both ranges). Texts are UTF-8 with escapes resolved.
    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string_view,
                 ReplyArray, ReplyObject>
        value;
};

struct ReplyMember {
    std::string_view key;
    ReplyValue value;
};

inline const ReplyValue* ReplyArray::end() const {
    return first_ + count_;
}
inline const ReplyValue& ReplyArray::operator[](std::size_t i) const {
    return first_[i];
}
inline const ReplyMember* ReplyObject::end() const {
    return first_ + count_;
}
inline const ReplyMember& ReplyObject::operator[](std::size_t i) const {
    return first_[i];
}

// A parsed JSON text and the storage its values point into. Move-only.
class ReplyDocument {
  public:
    ReplyDocument();
    ReplyDocument(ReplyDocument&&) noexcept;
    ReplyDocument& operator=(ReplyDocument&&) noexcept;
    ~ReplyDocument();

    const ReplyValue& root() const { return root_; }

    std::pmr::memory_resource& storage() { return *storage_; }
    void set_root(const ReplyValue& root) { root_ = root; }

  private:
    std::unique_ptr<std::pmr::monotonic_buffer_resource> storage_;
    ReplyValue root_;
};

// Parses any one JSON value by the reply reader's rules (syntax, number classes, nesting
// limit, trailing characters), without the reply's "type" envelope.
std::expected<ReplyDocument, ClientApiError> parse_json_value(std::string_view text);

}  // namespace api
