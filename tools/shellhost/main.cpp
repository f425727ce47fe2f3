// shellhost: stands in for the file manager. It loads the menu handler library by path, asks it
// for the context-menu command of a selection of full paths, prints the command and its
// sub-commands (state, title, icon, tooltip), can invoke one sub-command by its title, releases
// everything and reports whether the library may be unloaded.
//
//   shellhost [--library PATH] [--invoke TITLE] [--icons-out DIR] FULL-PATH...
//
// Its own lines start with "shellhost: "; the handler's log lines come in between.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "context_menu.hpp"
#include "icons.hpp"
#include "platform/com/class_factory.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/hresult_message.hpp"
#include "platform/com/library.hpp"
#include "platform/com/memory.hpp"
#include "platform/console.hpp"
#include "shell_items.hpp"

namespace {

namespace com = platform::com;
namespace fs = std::filesystem;
using shellhost::ResolvedIcon;

// Printed to stderr whenever parse rejects the command line.
constexpr const char* kUsage =
    "usage: shellhost [--library PATH] [--invoke TITLE] [--icons-out DIR] FULL-PATH...\n"
    "  FULL-PATH  a selected item, e.g. X:\\Docs\\a.txt (drive letters from the drive map)\n"
    "  --library  the handler library (default: the one of this build)\n"
    "  --invoke   invokes the sub-command with this title\n"
    "  --icons-out  writes every shown icon's images as PNG files into DIR\n";

struct Options {
    std::string library = TARNSHELL_DEFAULT_LIBRARY;
    std::optional<std::string> invoke;
    std::optional<fs::path> icons_out;
    std::vector<std::string> paths;
};

// A value option is recognised only when another argument follows, so a trailing "--invoke" hits
// the unknown-option branch and fails. "--" makes every later argument a path, even one starting
// with "--". A repeated option keeps its last value, and a line with no path fails.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--library" && has_value) {
            options.library = argv[++i];
        } else if (arg == "--invoke" && has_value) {
            options.invoke = argv[++i];
        } else if (arg == "--icons-out" && has_value) {
            options.icons_out = argv[++i];
        } else if (arg == "--") {
            for (++i; i < argc; ++i)
                options.paths.emplace_back(argv[i]);
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            options.paths.push_back(arg);
        }
    }
    if (options.paths.empty())
        return std::nullopt;
    return options;
}

void say(const std::string& line) {
    platform::print_line("shellhost: " + line);
}

// Escapes quotes and backslashes, so X:\a prints as "X:\\a".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string hresult_name(com::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Prints command views. It keeps the options for --icons-out and the handler's folder for
// resolving its icons.
class Host {
  public:
    Host(Options options, fs::path handler_folder)
        : options_(std::move(options)), handler_folder_(std::move(handler_folder)) {}

    // Shows the icon at `location` (when any) under `label`.
    void show_icon(const std::optional<std::string>& location, const std::string& label) {
        if (!location)
            return;
        const ResolvedIcon icon = shellhost::resolve_icon(*location, handler_folder_);
        // A line reads like: icon command "<location>" file=<path> sizes=16x16,32x32 (note).
        std::string line = "icon " + label + " " + quoted(icon.location);
        if (icon.file) {
            line += " file=" + icon.file->string() + " sizes=";
            for (std::size_t i = 0; i < icon.images.size(); ++i) {
                if (i != 0)
                    line.push_back(',');
                line.append(std::to_string(icon.images[i].width));
                line.push_back('x');
                line.append(std::to_string(icon.images[i].height));
            }
        }
        if (!icon.note.empty())
            line += " (" + icon.note + ")";
        say(line);
        if (options_.icons_out) {
            // The label prefixes each PNG name, so the command's and each sub-command's images
            // land in separate files.
            for (const auto& png : shellhost::write_pngs(icon, *options_.icons_out, label))
                say("wrote " + png.string());
        }
    }

    // Prints what the file manager learnt of one command.
    void show(const shellhost::CommandView& seen, const std::string& label) {
        // A failed GetState is reported alone, though the view was also marked hidden.
        if (com::failed(seen.state_result)) {
            say(label + " GetState failed " + hresult_name(seen.state_result));
            return;
        }
        if (seen.state == com::ecs_hidden) {
            // The file manager asks a hidden command nothing more.
            say(label + " state=Hidden");
            return;
        }
        // A missing title prints as "", while a missing icon or tooltip prints as none.
        say(label + " state=" + shellhost::state_name(seen.state) + " title=" +
            quoted(seen.title.value_or("")) + " icon=" + (seen.icon ? quoted(*seen.icon) : "none") +
            " tooltip=" + (seen.tooltip ? quoted(*seen.tooltip) : "none"));
        show_icon(seen.icon, label);
    }

  private:
    Options options_;
    fs::path handler_folder_;
};

// Order matters. The library and both exports come first, then the items are listed. The menu
// lives in an inner scope, so every command object is released before DllCanUnloadNow is asked.
// Failures to load or open return 1 at once.
int run(const Options& options) {
    std::error_code error;
    // Made absolute so the printed path and its parent folder are full paths; the error is
    // ignored.
    const fs::path library_path = fs::absolute(options.library, error);
    auto library = com::Library::open(library_path.string());
    if (!library) {
        say("cannot load " + library_path.string() + ": " + library.error());
        return 1;
    }
    say("library " + library_path.string());
    const auto get_class_object =
        library->function<com::DllGetClassObjectFn>(com::kDllGetClassObject);
    const auto can_unload_now = library->function<com::DllCanUnloadNowFn>(com::kDllCanUnloadNow);
    if (get_class_object == nullptr || can_unload_now == nullptr) {
        say("the library lacks DllGetClassObject or DllCanUnloadNow");
        return 1;
    }
    if (options.icons_out)
        fs::create_directories(*options.icons_out, error);

    for (const auto& path : options.paths)
        say("item " + quoted(path) + " " + shellhost::item_kind(path));

    Host host(options, library_path.parent_path());
    int status = 0;
    // Declared outside the inner scope so the selection outlives the menu that uses it.
    shellhost::Selection items(shellhost::items_on_drives(options.paths));
    {
        auto menu = shellhost::ContextMenu::open(get_class_object, &items);
        if (!menu) {
            say(menu.error());
            return 1;
        }
        host.show(menu->command(), "command");
        say("sub-commands " + std::to_string(menu->sub_commands().size()));
        for (std::size_t i = 0; i < menu->sub_commands().size(); ++i)
            host.show(menu->sub_commands()[i], "sub-command-" + std::to_string(i + 1));
        if (options.invoke) {
            // Only sub-commands are searched, never the top command.
            if (const auto invoked = menu->invoke(*options.invoke, &items)) {
                say("invoke " + quoted(*options.invoke) + " result=" + hresult_name(*invoked));
                // A failed result or an unknown title sets status 1, but the run goes on to the
                // unload check.
                if (com::failed(*invoked))
                    status = 1;
            } else {
                say("no sub-command titled " + quoted(*options.invoke));
                status = 1;
            }
        }
    }  // the command and its sub-commands are released here
    const com::HRESULT unload = can_unload_now();
    // Any result other than S_OK is printed as S_FALSE.
    say(std::string("DllCanUnloadNow ") + (unload == com::s_ok ? "S_OK" : "S_FALSE"));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    // Exit codes: 2 for a bad command line, 1 for a load, open or invoke failure, 0 otherwise.
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return run(*options);
}
