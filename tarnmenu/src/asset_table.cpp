#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tarnmenu {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

// The key of a route, by rules 1 and 2.
std::string key_of(std::string_view route) {
    route = route.substr(0, route.find_first_of("?#"));
    if (route.empty())
        route = "index.html";
    std::string key(route);
    std::ranges::replace(key, '\\', '/');
    if (!key.starts_with('/'))
        key.insert(0, 1, '/');
    return key;
}

std::string_view extension_of(std::string_view key) {
    const auto slash = key.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries)
    : entries_(entries.begin(), entries.end()) {
    std::ranges::stable_sort(entries_, {}, &AssetEntry::key);
}

const AssetEntry* AssetTable::exact(std::string_view key) const {
    const auto it = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
    return it != entries_.end() && it->key == key ? &*it : nullptr;
}

const AssetEntry* AssetTable::find(std::string_view route) const {
    const std::string key = key_of(route);
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
        if (const AssetEntry* entry = exact(candidate))
            return entry;
    }
    return exact(kIndexKey);
}

std::expected<ServedAsset, std::string> AssetTable::serve(std::string_view route) const {
    const AssetEntry* entry = find(route);
    if (entry == nullptr)
        return std::unexpected("no asset serves " + std::string(route));
    auto bytes = brotli_decompress(entry->brotli);
    if (!bytes)
        return std::unexpected(std::string(entry->key) + ": " + bytes.error());
    return ServedAsset{std::string(entry->key), std::string(content_type_of(entry->key)),
                       std::move(*bytes)};
}

std::string_view content_type_of(std::string_view key) {
    struct Type {
        std::string_view extension;
        std::string_view content_type;
    };
    static constexpr Type kTypes[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"txt", "text/plain"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
    };
    const std::string_view extension = extension_of(key);
    for (const auto& type : kTypes) {
        if (equal_ignoring_case(extension, type.extension))
            return type.content_type;
    }
    return "application/octet-stream";
}

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed, std::size_t limit) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state)
        return std::unexpected(std::string("out of memory"));
    std::vector<std::uint8_t> out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    for (;;) {
        std::size_t available_out = 0;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            state.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
        for (;;) {
            std::size_t size = 0;  // as much as the decoder holds
            const std::uint8_t* chunk = BrotliDecoderTakeOutput(state.get(), &size);
            if (size == 0)
                break;
            if (size > limit - out.size())
                return std::unexpected(std::string("larger than the limit of an asset"));
            out.insert(out.end(), chunk, chunk + size);
        }
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0)
                    return std::unexpected(std::string("bytes after the compressed stream"));
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return std::unexpected(std::string("truncated Brotli stream"));
            case BROTLI_DECODER_RESULT_ERROR:
                return std::unexpected(
                    std::string("invalid Brotli stream: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
        }
    }
}

}  // namespace tarnmenu
