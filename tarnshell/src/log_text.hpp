#pragma once
// How identifiers, results and pointers appear in the handler's log lines. The texts are held in
// place, not on the heap: the file manager waits while these lines are made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/com/types.hpp"

namespace tarnshell {

// A text of at most N characters held in place; appending beyond N is the caller's fault.
template <std::size_t N>
class InlineText {
  public:
    void push_back(char c) { chars_[size_++] = c; }
    void append(std::string_view text) {
        for (const char c : text)
            push_back(c);
    }
    std::string_view view() const { return {chars_.data(), size_}; }
    operator std::string_view() const { return view(); }

  private:
    std::array<char, N> chars_{};
    std::size_t size_ = 0;
};

// 25DD1428-8B64-4B3F-94E5-1A7699B29D4A (upper case, no braces).
InlineText<36> guid_text(const platform::com::GUID& guid);
// "None", or Some(<guid_text>).
InlineText<42> optional_guid_text(const platform::com::GUID* guid);
// HRESULT(0x80004003)
InlineText<19> hresult_text(platform::com::HRESULT hr);
// 0x55d0c0ffee (lower case, no leading zeros).
InlineText<18> pointer_text(const void* pointer);
// The lower-case hexadecimal digits of `value`, at least `min_digits` of them (leading zeros).
InlineText<8> hex_text(std::uint32_t value, int min_digits);

}  // namespace tarnshell
