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

#include "base/utf16.hpp"
#include "icons.hpp"
#include "platform/com/class_factory.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/hresult_message.hpp"
#include "platform/com/library.hpp"
#include "platform/com/memory.hpp"
#include "platform/console.hpp"
#include "selection.hpp"

namespace {

namespace com = platform::com;
namespace fs = std::filesystem;
using shellhost::ResolvedIcon;

constexpr com::CLSID kCommandClass = {
    0x25DD1428, 0x8B64, 0x4B3F, {0x94, 0xE5, 0x1A, 0x76, 0x99, 0xB2, 0x9D, 0x4A}};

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

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A text handed out by the handler; one that is not valid UTF-16 is shown as U+FFFD.
std::string utf8(const char16_t* text) {
    if (text == nullptr)
        return {};
    return base::to_utf8(text).value_or("\xEF\xBF\xBD");
}

// A text handed out by the handler, or nothing when the call failed.
template <class Call>
std::optional<std::string> text_of(Call call) {
    com::LPWSTR text = nullptr;
    if (call(&text) != com::S_OK)
        return std::nullopt;
    std::string out = utf8(text);
    com::CoTaskMemFree(text);
    return out;
}

std::string state_name(com::EXPCMDSTATE state) {
    switch (state) {
        case com::ECS_ENABLED:
            return "Enabled";
        case com::ECS_DISABLED:
            return "Disabled";
        case com::ECS_HIDDEN:
            return "Hidden";
        default:
            return "0x" + std::to_string(state);
    }
}

std::string hresult_name(com::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

class Host {
  public:
    Host(Options options, fs::path handler_folder)
        : options_(std::move(options)), handler_folder_(std::move(handler_folder)) {}

    // Shows the icon at `location` (when any) under `label`.
    void show_icon(const std::optional<std::string>& location, const std::string& label) {
        if (!location)
            return;
        const ResolvedIcon icon = shellhost::resolve_icon(*location, handler_folder_);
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
            for (const auto& png : shellhost::write_pngs(icon, *options_.icons_out, label))
                say("wrote " + png.string());
        }
    }

    // Prints one command; returns its state.
    com::EXPCMDSTATE show(com::IExplorerCommand& command, com::IShellItemArray* items,
                          const std::string& label) {
        com::EXPCMDSTATE state = com::ECS_HIDDEN;
        const com::HRESULT hr = command.GetState(items, com::TRUE, &state);
        if (com::failed(hr)) {
            say(label + " GetState failed " + hresult_name(hr));
            return com::ECS_HIDDEN;
        }
        if (state == com::ECS_HIDDEN) {
            // The file manager asks a hidden command nothing more.
            say(label + " state=Hidden");
            return state;
        }
        const auto title = text_of([&](com::LPWSTR* t) { return command.GetTitle(items, t); });
        const auto icon = text_of([&](com::LPWSTR* t) { return command.GetIcon(items, t); });
        const auto tip = text_of([&](com::LPWSTR* t) { return command.GetToolTip(items, t); });
        say(label + " state=" + state_name(state) + " title=" + quoted(title.value_or("")) +
            " icon=" + (icon ? quoted(*icon) : "none") +
            " tooltip=" + (tip ? quoted(*tip) : "none"));
        show_icon(icon, label);
        return state;
    }

  private:
    Options options_;
    fs::path handler_folder_;
};

int run(const Options& options) {
    std::error_code error;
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
    {
        void* out = nullptr;
        com::HRESULT hr = get_class_object(&kCommandClass, &com::IID_IClassFactory, &out);
        if (hr != com::S_OK || out == nullptr) {
            say("DllGetClassObject failed " + hresult_name(hr) + " " + com::hresult_message(hr));
            return 1;
        }
        auto* factory = static_cast<com::IClassFactory*>(out);
        hr = factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, &out);
        factory->Release();
        if (hr != com::S_OK || out == nullptr) {
            say("CreateInstance failed " + hresult_name(hr) + " " + com::hresult_message(hr));
            return 1;
        }
        auto* command = static_cast<com::IExplorerCommand*>(out);
        com::IShellItemArray* items = shellhost::make_selection(options.paths);

        const com::EXPCMDSTATE state = host.show(*command, items, "command");
        std::vector<com::IExplorerCommand*> subs;
        com::EXPCMDFLAGS flags = 0;
        if (state != com::ECS_HIDDEN && command->GetFlags(&flags) == com::S_OK &&
            (flags & com::ECF_HASSUBCOMMANDS) != 0) {
            com::IEnumExplorerCommand* enumerator = nullptr;
            if (command->EnumSubCommands(&enumerator) == com::S_OK && enumerator != nullptr) {
                com::IExplorerCommand* sub = nullptr;
                com::ULONG fetched = 0;
                while (enumerator->Next(1, &sub, &fetched) == com::S_OK && fetched == 1)
                    subs.push_back(sub);
                enumerator->Release();
            }
        }
        say("sub-commands " + std::to_string(subs.size()));
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const std::string label = "sub-command-" + std::to_string(i + 1);
            host.show(*subs[i], items, label);
            const auto title = text_of([&](com::LPWSTR* t) { return subs[i]->GetTitle(items, t); });
            if (options.invoke && title == *options.invoke && !chosen)
                chosen = i;
        }
        if (options.invoke) {
            if (chosen) {
                const com::HRESULT invoked = subs[*chosen]->Invoke(items, nullptr);
                say("invoke " + quoted(*options.invoke) + " result=" + hresult_name(invoked));
                if (com::failed(invoked))
                    status = 1;
            } else {
                say("no sub-command titled " + quoted(*options.invoke));
                status = 1;
            }
        }
        for (auto* sub : subs)
            sub->Release();
        command->Release();
        items->Release();
    }
    const com::HRESULT unload = can_unload_now();
    say(std::string("DllCanUnloadNow ") + (unload == com::S_OK ? "S_OK" : "S_FALSE"));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return run(*options);
}
