// The system-independent parts of the shell interface: shell-word splitting and the names of
// change kinds.

#include "platform/shell.hpp"

namespace platform {

// Splits as a POSIX shell would without expansions: space, tab and newline end a word outside
// quotes, and touching quoted and unquoted pieces join, so a'b c'"d" gives the single word ab cd.
// A quoted empty text such as '' still makes an empty word, because the quote sets in_word.
std::expected<std::vector<std::string>, SplitError> split_shell_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        in_word = true;
        // Outside quotes a backslash takes the next character as it is, except that
        // backslash-newline adds nothing.
        if (c == '\\') {
            if (i + 1 >= text.size())
                return std::unexpected(SplitError::TrailingBackslash);
            if (text[i + 1] != '\n')
                word.push_back(text[i + 1]);
            i += 2;
        } else if (c == '\'') {
            const auto end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                return std::unexpected(SplitError::UnterminatedQuote);
            word.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::unexpected(SplitError::UnterminatedQuote);
                const char d = text[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                if (d == '\\' && i + 1 < text.size()) {
                    const char e = text[i + 1];
                    if (e == '"' || e == '\\' || e == '$' || e == '`') {
                        word.push_back(e);
                        i += 2;
                        continue;
                    }
                    if (e == '\n') {
                        i += 2;
                        continue;
                    }
                }
                word.push_back(d);
                ++i;
            }
        } else {
            word.push_back(c);
            ++i;
        }
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

std::string_view change_kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Create:
            return "CREATE";
        case ChangeKind::Delete:
            return "DELETE";
        case ChangeKind::UpdateItem:
            return "UPDATEITEM";
    }
    // A value outside the listed kinds is named UPDATEITEM.
    return "UPDATEITEM";
}

}  // namespace platform
