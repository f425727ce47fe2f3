#include "apicache.hpp"

namespace tarnmenu {

api::ApiFile* ApiFileCache::View::find(std::string_view root) {
    const auto it = files_->find(root);
    return it == files_->end() ? nullptr : &it->second;
}

ApiFileCache::ApiFileCache() : store_(std::make_shared<Store>()) {}

std::expected<ApiFileCache::View, NotLoaded> ApiFileCache::get_or_load(std::string_view root) {
    {
        std::unique_lock lock(store_->mutex);
        if (store_->files.find(root) != store_->files.end()) {
            return View(std::move(lock), store_->files);
        }
    }
    auto loaded = api::ApiFile::create(root);
    if (!loaded)
        return std::unexpected(NotLoaded{});
    {
        std::lock_guard lock(store_->mutex);
        // A replaced entry is destroyed here, which closes its file.
        store_->files.insert_or_assign(std::string(root), std::move(*loaded));
    }
    std::unique_lock lock(store_->mutex);
    return View(std::move(lock), store_->files);
}

}  // namespace tarnmenu
