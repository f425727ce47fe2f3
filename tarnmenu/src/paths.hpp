#pragma once
// Full paths from the menu handler (X:\Docs\a.txt), their drive root (X:\) and the
// drive-relative paths that the file server speaks (\Docs\a.txt).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/drive_root.hpp"

namespace tarnmenu {

// Why there is no common root: no paths, or paths without one shared drive root.
struct NoCommonRoot {};

// The three-byte drive root shared by every path, compared byte for byte.
std::expected<std::string, NoCommonRoot> common_drive_root(const std::vector<std::string>& paths);

// Each path without its first two bytes; paths of two bytes or less, and paths whose third
// byte does not begin a character, are left out.
std::vector<std::string> strip_drive_prefix(const std::vector<std::string>& paths);

// The server paths among `texts` (those that begin with a backslash) on the drive of `root`.
std::vector<std::string> server_paths_to_local(const std::vector<std::string>& texts,
                                               std::string_view root);

// `text` joined to `root` as Windows joins paths: a text with a drive or share of its own
// replaces the root, one that begins with a separator is taken on the root's drive, and any
// other text is appended after the root.
std::string join_to_root(std::string_view root, std::string_view text);

// Whether `path` is a drive root: a letter, a colon and a backslash.
using base::is_drive_root;

}  // namespace tarnmenu
