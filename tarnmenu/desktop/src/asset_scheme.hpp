#pragma once
// Serves the program's own pages: the URI scheme tarn:// of a web context answers every
// request from an asset table by the table's route rules. Main thread only.

#include <webkit2/webkit2.h>

#include "asset_table.hpp"

namespace tarnmenu::desktop {

// Registers the scheme on `context`, served from `assets` (which must outlive the context),
// as a secure scheme whose pages may load their modules by root-relative paths. A route
// without an asset, or an asset that cannot be decompressed, fails the request with an error.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace tarnmenu::desktop
