// The asset table of the fixture folder assets_fixture/, packed by the same build step as the
// program's pages (tarn_asset_table), so these tests run the packer end to end.
#include "asset_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarnmenu::testing {
namespace {

const std::filesystem::path kFixture = TARN_ASSET_FIXTURE;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty list.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetTable, HoldsEveryFileOfTheFolderByUrlPathInKeyOrder) {
    std::vector<std::string> files;
    // The expected keys are "/" plus each regular file's path relative to the folder, with forward
    // slashes, sorted by bytes. The table must therefore list every file once and in that order,
    // and folders give no key.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFixture)) {
        if (entry.is_regular_file())
            files.push_back("/" + entry.path().lexically_relative(kFixture).generic_string());
    }
    std::ranges::sort(files);
    std::vector<std::string> keys;
    for (const auto& entry : compiled_assets().entries())
        keys.emplace_back(entry.key);
    EXPECT_EQ(keys, files);
}

TEST(AssetTable, ServesEachFileAsItWas) {
    for (const auto& entry : compiled_assets().entries()) {
        SCOPED_TRACE(entry.key);
        const auto served = compiled_assets().serve(entry.key);
        ASSERT_TRUE(served.has_value()) << served.error();
        EXPECT_EQ(served->key, entry.key);
        // The key's leading "/" is dropped before joining, since a path that begins with a slash
        // would replace the fixture folder when joined.
        EXPECT_EQ(served->bytes, file_bytes(kFixture / std::string(entry.key.substr(1))));
    }
}

TEST(AssetTable, RouteRules) {
    struct Case {
        const char* route;
        const char* key;
    };
    // These cases set the routing rules. An empty route, a bare query or "/" means /index.html,
    // and the leading slash is optional. A query or fragment is cut off, and backslashes count as
    // slashes. An extensionless name maps to name.html or, as with /docs, to name/index.html.
    // Anything unmatched, including wrong case, a trailing slash or "..", falls back to
    // /index.html.
    const Case cases[] = {
        {"", "/index.html"},
        {"?view=1", "/index.html"},
        {"/", "/index.html"},
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"/about", "/about.html"},
        {"about", "/about.html"},
        {"/about?x=1", "/about.html"},
        {"/about#top", "/about.html"},
        {"/about#top?x", "/about.html"},
        {"/checkin", "/checkin.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/index.html"},
        {"/x", "/index.html"},
        {"/About", "/index.html"},  // keys are compared byte for byte
        {"/../about", "/index.html"},
        {"/_app/version.json", "/_app/version.json"},
        {"\\_app\\version.json", "/_app/version.json"},
        {"_app/immutable/entry/start.0cd9ca6c.js", "/_app/immutable/entry/start.0cd9ca6c.js"},
    };
    for (const auto& c : cases) {
        const AssetEntry* entry = compiled_assets().find(c.route);
        ASSERT_NE(entry, nullptr) << c.route;
        EXPECT_EQ(entry->key, c.key) << c.route;
    }
}

TEST(AssetTable, ContentTypeFromTheFileName) {
    struct Case {
        const char* route;
        const char* type;
    };
    const Case cases[] = {
        {"/about", "text/html"},
        {"/_app/version.json", "application/json"},
        {"/_app/immutable/entry/start.0cd9ca6c.js", "text/javascript"},
        {"/favicon.png", "image/png"},
        {"/empty.txt", "text/plain"},
    };
    for (const auto& c : cases) {
        const auto served = compiled_assets().serve(c.route);
        ASSERT_TRUE(served.has_value()) << c.route;
        EXPECT_EQ(served->content_type, c.type) << c.route;
    }
    // The extension is matched without regard to case (.CSS). A file name with no extension is
    // application/octet-stream, even when a folder name holds a dot.
    EXPECT_EQ(content_type_of("/a/b.CSS"), "text/css");
    EXPECT_EQ(content_type_of("/fonts/icons.woff2"), "font/woff2");
    EXPECT_EQ(content_type_of("/img/x.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_of("/img/x.jpg"), "image/jpeg");
    EXPECT_EQ(content_type_of("/icon.ico"), "image/vnd.microsoft.icon");
    EXPECT_EQ(content_type_of("/v.1/LICENSE"), "application/octet-stream");
}

TEST(AssetTable, BadBytesAndLimits) {
    const AssetEntry* png = compiled_assets().find("/favicon.png");
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(brotli_decompress(png->brotli).has_value());
    // The limit is the largest output allowed, inclusive: the 768-byte file fails at 767 and
    // decodes at 768.
    EXPECT_FALSE(brotli_decompress(png->brotli, 767).has_value());  // the file has 768 bytes
    EXPECT_TRUE(brotli_decompress(png->brotli, 768).has_value());
    // A stream cut by one byte, or followed by one extra byte, fails rather than giving partial
    // data or ignoring the extra byte.
    EXPECT_FALSE(brotli_decompress(png->brotli.first(png->brotli.size() - 1)).has_value());

    std::vector<std::uint8_t> trailing(png->brotli.begin(), png->brotli.end());
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decompress(trailing).has_value());

    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x11};
    // Serving a broken entry fails with a text that begins with the entry's key and ": ".
    const AssetEntry broken[] = {{"/index.html", garbage}};
    const AssetTable table(broken);
    const auto served = table.serve("/");
    ASSERT_FALSE(served.has_value());
    EXPECT_TRUE(served.error().starts_with("/index.html: ")) << served.error();

    // With no entries, even the fallback to /index.html has nothing to find, so find gives null
    // and serve fails.
    const AssetTable empty({});
    EXPECT_EQ(empty.find("/"), nullptr);
    EXPECT_FALSE(empty.serve("/").has_value());
}

TEST(AssetTable, EntriesNeedNotComeSorted) {
    const AssetEntry* index = compiled_assets().find("/");
    const AssetEntry* about = compiled_assets().find("/about");
    // The /z.js entry carries the index page's bytes, so the lookups below show that find goes by
    // key alone and finds keys whatever the order of the entries.
    const AssetEntry unsorted[] = {{"/z.js", index->brotli}, *about, *index};
    const AssetTable table(unsorted);
    EXPECT_EQ(table.find("/about")->key, "/about.html");
    EXPECT_EQ(table.find("/nothing")->key, "/index.html");
    EXPECT_EQ(table.find("/z.js")->key, "/z.js");
}

}  // namespace
}  // namespace tarnmenu::testing
