// Prints what the running program makes of its own file: the edition, the application user
// model id and the package folder, one per line. With --replace-self it first replaces its own
// file by a copy, as an upgrade does; with --remove-self it removes it.

#include <filesystem>
#include <iostream>
#include <string_view>

#include "edition.hpp"
#include "platform/package.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--replace-self" || mode == "--remove-self") {
        const auto self = platform::executable_path();
        if (!self) {
            std::cerr << "no executable path\n";
            return 2;
        }
        const fs::path file(*self);
        const fs::path copy = file.string() + ".new";
        std::error_code error;
        if (mode == "--replace-self") {
            fs::copy_file(file, copy, error);
            if (!error)
                fs::rename(copy, file, error);  // a new file under the old name
        } else {
            fs::remove(file, error);
        }
        if (error) {
            std::cerr << error.message() << '\n';
            return 2;
        }
    }
    const auto folder = platform::current_package_path();
    std::cout << tarnmenu::product_name() << '\n'
              << tarnmenu::app_user_model_id() << '\n'
              << (folder ? *folder : std::string("no folder")) << '\n';
    return 0;
}
