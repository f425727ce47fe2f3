#include "apicache.hpp"

namespace tarnmenu {

api::ApiFile* ApiFileCache::View::find(std::string_view root) {
    const auto it = files_->find(root);
    return it == files_->end() ? nullptr : &it->second;
}

ApiFileCache::ApiFileCache() : store_(std::make_shared<base::Guarded<Files>>()) {}

std::expected<ApiFileCache::View, NotLoaded> ApiFileCache::get_or_load(std::string_view root) {
    {
        auto files = store_->lock();
        if (files->find(root) != files->end())
            return View(std::move(files));
    }
    // Opening the file and asking GetApiInfo take the server's time: not under the lock.
    auto loaded = api::ApiFile::create(root);
    if (!loaded)
        return std::unexpected(NotLoaded{});
    auto files = store_->lock();
    // A replaced entry is destroyed here, which closes its file.
    files->insert_or_assign(std::string(root), std::move(*loaded));
    return View(std::move(files));
}

}  // namespace tarnmenu
