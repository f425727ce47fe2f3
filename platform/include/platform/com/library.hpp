#pragma once
// Loading a shared library by path and finding its exports by name. The menu handler's own file
// name is a platform constant.

#include <expected>
#include <string>
#include <string_view>

namespace platform::com {

// The file name of the menu handler library on this platform.
#if defined(_WIN32)
inline constexpr std::string_view kHandlerFileName = "tarnshell.dll";
#else
inline constexpr std::string_view kHandlerFileName = "libtarnshell.so";
#endif

class Library {
  public:
    // Loads the library at `path`; the error is the loader's message.
    static std::expected<Library, std::string> open(const std::string& path);

    Library() = default;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    // The address of the export `name`, or null.
    void* symbol(const char* name) const;

    template <class Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

    bool is_open() const { return handle_ != nullptr; }
    // Unloads the library (the loader may keep it while other references exist).
    void close();

  private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace platform::com
