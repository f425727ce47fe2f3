#include "icons.hpp"

#include <vector>

namespace tarnmenu::desktop {
namespace {

constexpr std::size_t kIcoHeader = 6;
constexpr std::size_t kIcoEntry = 16;

std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

GdkPixbuf* decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* image = nullptr;
    if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        image = gdk_pixbuf_loader_get_pixbuf(loader);
        if (image)
            g_object_ref(image);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return image;
}

// `image` at size by size pixels with an alpha channel; takes over the reference.
GdkPixbuf* fit(GdkPixbuf* image, int size) {
    if (!image)
        return nullptr;
    if (gdk_pixbuf_get_width(image) != size || gdk_pixbuf_get_height(image) != size) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR);
        g_object_unref(image);
        image = scaled;
    }
    if (image && !gdk_pixbuf_get_has_alpha(image)) {
        GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0);
        g_object_unref(image);
        image = with_alpha;
    }
    return image;
}

}  // namespace

GdkPixbuf* decode_tray_icon(std::span<const std::uint8_t> png) {
    return fit(decode(png), 128);
}

GdkPixbuf* decode_window_icon(std::span<const std::uint8_t> ico) {
    // An ICO file of the first image alone: the header with a count of one, the first entry
    // with its data offset moved to just after itself, then that image's data.
    if (ico.size() < kIcoHeader + kIcoEntry || read_le(ico, 4, 2) == 0)
        return nullptr;
    const std::uint32_t size = read_le(ico, kIcoHeader + 8, 4);
    const std::uint32_t offset = read_le(ico, kIcoHeader + 12, 4);
    if (offset > ico.size() || size > ico.size() - offset)
        return nullptr;
    std::vector<std::uint8_t> single(ico.begin(), ico.begin() + kIcoHeader + kIcoEntry);
    single[4] = 1;
    single[5] = 0;
    const std::uint32_t new_offset = kIcoHeader + kIcoEntry;
    for (std::size_t i = 0; i < 4; ++i)
        single[kIcoHeader + 12 + i] = static_cast<std::uint8_t>(new_offset >> (8 * i));
    single.insert(single.end(), ico.begin() + offset, ico.begin() + offset + size);
    return fit(decode(single), 16);
}

}  // namespace tarnmenu::desktop
