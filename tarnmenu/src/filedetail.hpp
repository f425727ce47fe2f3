#pragma once
// The records handed to the web pages: the pending check-in, one file-server drive and the
// application details.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.hpp"
#include "tarnclientapi/api_file.hpp"
#include "tarnclientapi/records.hpp"

namespace tarnmenu {

// One row of the Check In page; its full path is `path` followed by `name`.
struct FileDetail {
    std::string name;  // the last name component
    std::string path;  // the parent folder, ending in a backslash
    bool is_dir = false;
    bool is_marked = false;

    // The row for `path`, or nothing when the path has no last name component or no parent
    // (a drive root, a path ending in ..).
    static std::optional<FileDetail> create(std::string_view path, bool is_marked);

    friend bool operator==(const FileDetail&, const FileDetail&) = default;
};

// The pending check-in: the server action to run and the selected rows.
struct ActionState {
    std::string action_name;
    std::vector<FileDetail> list;

    friend bool operator==(const ActionState&, const ActionState&) = default;
};

// The one pending check-in of the process.
class StoredActionState {
  public:
    void replace(ActionState state);
    ActionState get() const;

  private:
    mutable base::Guarded<ActionState> state_;
};

// One file-server drive as the About page reads it.
struct ApiFileDetails {
    std::string root_path;
    bool drive_checked = false;
    std::string server_version;
    std::string menu_name;
    std::string menu_desc;
    std::optional<api::ActionIcon> menu_icon;
    std::vector<std::string> supported_reqs;
    std::vector<api::ServerAction> actions;

    static ApiFileDetails from(const api::ApiFile& file);

    friend bool operator==(const ApiFileDetails&, const ApiFileDetails&) = default;
};

// Product name, version and description.
struct AppDetails {
    std::string product_name;
    std::string version;
    std::string description;
};

}  // namespace tarnmenu
