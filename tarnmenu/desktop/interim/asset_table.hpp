#pragma once
// Interim stand-in for the asset table until it lands; removed on merge.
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
    std::string key;
    std::string content_type;
    std::vector<std::uint8_t> bytes;
};
class AssetTable {
  public:
    explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}
    std::span<const AssetEntry> entries() const { return entries_; }
    const AssetEntry* find(std::string_view route) const;
    std::expected<ServedAsset, std::string> serve(std::string_view route) const;

  private:
    std::span<const AssetEntry> entries_;
};
const AssetTable& compiled_assets();
}  // namespace tarnmenu
