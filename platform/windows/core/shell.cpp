// The Windows shell: ShellExecuteA with a verb, and SHChangeNotify to File Explorer.

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/shell.hpp"
#include "shell_observers.hpp"
#include "shell_plan.hpp"
#include "wide.hpp"

namespace platform {
namespace {

LONG event_of(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Create:
            return SHCNE_CREATE;
        case ChangeKind::Delete:
            return SHCNE_DELETE;
        case ChangeKind::UpdateItem:
            return SHCNE_UPDATEITEM;
    }
    return SHCNE_UPDATEITEM;
}

}  // namespace

// The shell decides what a verb does with the file: the plan is the call itself.
ShellLaunch plan_shell_execute(std::string_view verb, std::string_view file,
                               std::string_view parameters, std::string_view directory) {
    ShellLaunch plan = plan_of_call(verb, file, parameters, directory, std::string(directory));
    if (!plan.reason.empty())
        return plan;
    plan.argv = {std::string(file)};
    return plan;
}

void shell_execute(std::string_view verb, std::string_view file, std::string_view parameters,
                   std::string_view directory) {
    const ShellLaunch plan = plan_shell_execute(verb, file, parameters, directory);
    if (observe_launch(plan))
        return;
    if (plan.argv.empty())
        return;
    // ShellExecuteA may hand the file to a shell extension, which needs COM on the calling
    // thread (the tray program calls this from its worker threads): an apartment of its own for
    // the call, unless the thread already has one.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The bytes go to the shell unchanged; what it returns is not looked at.
    ShellExecuteA(nullptr, plan.verb.c_str(), plan.file.c_str(),
                  plan.parameters.empty() ? nullptr : plan.parameters.c_str(),
                  plan.directory.empty() ? nullptr : plan.directory.c_str(), SW_SHOWNORMAL);
    if (SUCCEEDED(com))
        CoUninitialize();
}

void change_notify(ChangeKind kind, std::string_view path) {
    const std::wstring wide = win::widen_lossy(path);
    SHChangeNotify(event_of(kind), SHCNF_PATHW, wide.c_str(), nullptr);
    observe_change(kind, path);
}

}  // namespace platform
