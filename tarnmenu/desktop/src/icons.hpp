#pragma once
// The program's compiled-in icons. The icon files are embedded as they are when the program is
// built and decoded with GdkPixbuf once at start.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>

namespace tarnmenu::desktop {

// The bytes of icons/QuenmarkOrg_Icon_128x128.png and icons/QuenmarkOrg.ico (empty when the
// build found no file).
extern const std::span<const std::uint8_t> kTrayIconFile;
extern const std::span<const std::uint8_t> kWindowIconFile;

// The tray icon: the PNG at 128 by 128 pixels, RGBA. Null when it cannot be decoded.
GdkPixbuf* decode_tray_icon(std::span<const std::uint8_t> png);

// The window icon: the first image of the ICO file at 16 by 16 pixels, RGBA. Null when the
// file holds no image that can be decoded.
GdkPixbuf* decode_window_icon(std::span<const std::uint8_t> ico);

}  // namespace tarnmenu::desktop
