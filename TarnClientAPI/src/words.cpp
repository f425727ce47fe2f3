#include "tarnclientapi/words.hpp"

#include <array>
#include <cstddef>

namespace api {
namespace {

// Equal when `word` matches `upper` after upper-casing ASCII letters only.
bool equals_ascii_upper(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

template <class E, std::size_t N>
E read_word(std::string_view word, const std::array<std::string_view, N>& words, E other) {
    for (std::size_t i = 0; i < N; ++i) {
        if (equals_ascii_upper(word, words[i]))
            return static_cast<E>(i);
    }
    return other;
}

constexpr std::array<std::string_view, 3> kStatusWords = {"OK", "WARN", "ERROR"};
constexpr std::array<std::string_view, 7> kClientActionWords = {
    "NOACTION",     "OPENURL",  "OPENAPPLICATION", "UIACTION",
    "UPDATEDPATHS", "NEWPATHS", "DELETEDPATHS"};

}  // namespace

ActionStatus parse_action_status(std::string_view word) {
    return read_word(word, kStatusWords, ActionStatus::Other);
}

ClientActionType parse_client_action(std::string_view word) {
    return read_word(word, kClientActionWords, ClientActionType::Other);
}

}  // namespace api
