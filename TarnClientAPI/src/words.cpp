/*
 * Maps a protocol word to an enumerator by its position in a fixed word table, comparing without
 * regard to ASCII case; a word that matches no entry maps to the caller's fallback value.
 */
#include "tarnclientapi/words.hpp"

#include <array>
#include <cstddef>

#include "base/ascii.hpp"

namespace api {
namespace {

// Entry i becomes enumerator i, so each table must list its words in the enum's declaration order;
// for example, "warn" matches index 1 and yields that enumerator.
template <class E, std::size_t N>
E read_word(std::string_view word, const std::array<std::string_view, N>& words, E other) {
    for (std::size_t i = 0; i < N; ++i) {
        if (base::equal_ignore_ascii_case(word, words[i]))  // the words are upper-case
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
    // Any word other than the three, such as an empty one, gives ActionStatus::Other.
    return read_word(word, kStatusWords, ActionStatus::Other);
}

ClientActionType parse_client_action(std::string_view word) {
    return read_word(word, kClientActionWords, ClientActionType::Other);
}

}  // namespace api
