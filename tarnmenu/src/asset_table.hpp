#pragma once
// The web pages compiled into the program: one Brotli-compressed entry per file of the front
// end's build output, keyed by its path as a URL path ("/index.html",
// "/_app/immutable/entry/start.js"), decompressed each time it is served.
//
// A request's route finds its entry by these rules:
//   1. the route is the text before the first "?" or "#"; an empty route means "index.html";
//   2. the key is the route with "/" as separator and a leading "/";
//   3. the first entry of: the key; the key + ".html"; the key + "/index.html"; "/index.html".
// So "/about" is served from "/about.html", "/" and "index.html" from "/index.html", and a
// route without an asset of its own ("/x") from "/index.html".

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnmenu {

struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> brotli;
};

struct ServedAsset {
    std::string key;           // the entry that answered
    std::string content_type;  // from the key's file name, e.g. "text/html"
    std::vector<std::uint8_t> bytes;
};

// Decompressed assets larger than this are refused.
inline constexpr std::size_t kMaxAssetSize = 64U << 20U;

class AssetTable {
  public:
    // Keeps views of `entries` (which must outlive the table), in key order.
    explicit AssetTable(std::span<const AssetEntry> entries);

    std::span<const AssetEntry> entries() const { return entries_; }

    // The entry that serves `route` by the rules above, or nullptr when not even "/index.html"
    // is in the table.
    const AssetEntry* find(std::string_view route) const;

    // The entry of `route`, decompressed. Fails with a text when no entry serves the route,
    // or when its bytes are not valid Brotli or decompress to more than kMaxAssetSize.
    std::expected<ServedAsset, std::string> serve(std::string_view route) const;

  private:
    const AssetEntry* exact(std::string_view key) const;

    std::vector<AssetEntry> entries_;
};

// The content type of a file name, by its extension ("application/octet-stream" when unknown).
std::string_view content_type_of(std::string_view key);

// Brotli-decompressed `compressed`, refused past `limit` bytes.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed, std::size_t limit = kMaxAssetSize);

// The front end's build output, generated at build time (cmake/TarnAssets.cmake); linked into
// the program only.
const AssetTable& compiled_assets();

}  // namespace tarnmenu
