#pragma once
// The open ApiFile of every file-server drive in use, shared by all threads behind one lock.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/guarded.hpp"
#include "tarnclientapi/api_file.hpp"

namespace tarnmenu {

// A drive whose ApiFile could not be loaded; the library's error text is dropped.
struct NotLoaded {};

// A handle to the one shared store; copies share it.
class ApiFileCache {
  public:
    using Files = std::map<std::string, api::ApiFile, std::less<>>;

    // Holds the store's lock until it is destroyed. Move-only.
    class View {
      public:
        // The entry for `root`, or nullptr.
        api::ApiFile* find(std::string_view root);
        Files& files() { return *files_; }

      private:
        friend class ApiFileCache;
        using LockedFiles = base::Locked<Files, std::unique_lock<std::mutex>>;
        explicit View(LockedFiles files) : files_(std::move(files)) {}
        LockedFiles files_;
    };

    ApiFileCache();

    // The locked store, holding an entry for `root`. A root that is not cached yet is opened
    // and asked GetApiInfo outside the lock, then inserted (replacing an entry that another
    // thread inserted meanwhile). Never call while holding a View.
    std::expected<View, NotLoaded> get_or_load(std::string_view root);

  private:
    std::shared_ptr<base::Guarded<Files>> store_;
};

}  // namespace tarnmenu
