#pragma once
// Test support for the Windows programs, which run under Wine here: where Wine departs from
// Windows, and the file server that scripts/wine-test mounts on the Linux side and maps as a
// network drive.

#include <windows.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.hpp"

namespace wintest {

// True under Wine (ntdll exports wine_get_version); false on Windows.
bool running_under_wine();

// The file server mapped by scripts/wine-test, from its environment: TARN_WINE_DRIVE (the drive
// root, X:\), TARN_WINE_SCENARIO and TARN_WINE_REQUESTS (the scenario file and request log, as
// Windows paths). Nothing when the test does not run in that stage.
struct MappedServer {
    std::string root;
    std::wstring scenario;
    std::wstring requests;

    // Replaces the scenario (written beside it, then renamed over it); the server reads it again
    // before its next request.
    void set_scenario(const std::string& json) const;
    // The requests the server received so far, one JSON text per line.
    std::vector<std::string> request_lines() const;
};
std::optional<MappedServer> mapped_server();

#define TARN_SKIP_WITHOUT_MAPPED_SERVER(server)                                                \
    do {                                                                                       \
        if (!(server))                                                                         \
            GTEST_SKIP() << "needs the file server that scripts/wine-test maps as a network "  \
                            "drive (TARN_WINE_DRIVE, TARN_WINE_SCENARIO, TARN_WINE_REQUESTS)"; \
    } while (false)

// A child program started from an argument vector (quoted for CreateProcessW, never through a
// shell), its standard output and error going to `output` (a file, created or truncated).
class Child {
  public:
    Child(const std::vector<std::wstring>& argv, const std::wstring& output);
    ~Child();  // ends the program when it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return process_ != nullptr; }
    // Waits for the end; the exit code, or nothing after `limit`.
    std::optional<DWORD> wait(std::chrono::milliseconds limit);
    void terminate();

  private:
    HANDLE process_ = nullptr;
};

// The whole of a text file, or empty.
std::string read_file(const std::wstring& path);
// The lines of a text file (line ends removed).
std::vector<std::string> read_lines(const std::wstring& path);
// Waits until a line of `path` equals `line`; false after `limit`.
bool wait_for_line(const std::wstring& path, const std::string& line,
                   std::chrono::milliseconds limit);
// The folder of this test program, ending in a backslash.
std::wstring program_folder();
// A fresh file name in the temporary folder.
std::wstring temp_file(const std::wstring& stem);

// A class or interface identifier of the project's COM types as the SDK declares it: the two
// are laid out alike.
inline GUID sdk_guid(const platform::com::GUID& id) {
    static_assert(sizeof(GUID) == sizeof(platform::com::GUID));
    GUID out;
    std::memcpy(&out, &id, sizeof out);
    return out;
}

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

}  // namespace wintest
