#include "selection.hpp"

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"
#include "platform/files.hpp"

namespace shellhost {

namespace {

// A path from the command line; one that is not valid UTF-8 becomes U+FFFD.
std::u16string utf16(const std::string& text) {
    return base::to_utf16(text).value_or(u"\uFFFD");
}

// Reference counting shared by the two small classes below.
template <class Interface>
class Counted : public Interface {
  public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    com::ULONG AddRef() override { return ++count_; }
    com::ULONG Release() override {
        const com::ULONG left = --count_;
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    virtual ~Counted() = default;
    com::HRESULT query(com::REFIID riid, void** ppv, const com::IID& own) {
        if (riid == nullptr || ppv == nullptr)
            return com::E_POINTER;
        if (*riid == com::IID_IUnknown || *riid == own) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return com::S_OK;
        }
        *ppv = nullptr;
        return com::E_NOINTERFACE;
    }

  private:
    std::atomic<com::ULONG> count_{1};
};

class Item final : public Counted<com::IShellItem> {
  public:
    explicit Item(std::string path) : path_(std::move(path)) {}

    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
        return query(riid, ppv, com::IID_IShellItem);
    }
    com::HRESULT BindToHandler(com::IBindCtx*, com::REFGUID, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetParent(com::IShellItem**) override { return com::E_NOTIMPL; }
    com::HRESULT GetDisplayName(com::SIGDN kind, com::LPWSTR* name) override {
        if (name == nullptr)
            return com::E_POINTER;
        *name = nullptr;
        if (kind != com::SIGDN_DESKTOPABSOLUTEPARSING && kind != com::SIGDN_FILESYSPATH)
            return com::E_INVALIDARG;
        return com::SHStrDupW(utf16(path_).c_str(), name);
    }
    com::HRESULT GetAttributes(com::SFGAOF mask, com::SFGAOF* attributes) override {
        if (attributes == nullptr)
            return com::E_POINTER;
        auto found = platform::path_attributes(path_);
        if (!found)
            return com::E_FILE_NOT_FOUND;
        *attributes = (found->is_directory ? com::SFGAO_FOLDER : 0u) & mask;
        return *attributes == mask ? com::S_OK : com::S_FALSE;
    }
    com::HRESULT Compare(com::IShellItem*, com::SICHINTF, int*) override { return com::E_NOTIMPL; }

  private:
    std::string path_;
};

class ItemArray final : public Counted<com::IShellItemArray> {
  public:
    explicit ItemArray(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
        return query(riid, ppv, com::IID_IShellItemArray);
    }
    com::HRESULT BindToHandler(com::IBindCtx*, com::REFGUID, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetPropertyStore(com::GETPROPERTYSTOREFLAGS, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetPropertyDescriptionList(com::REFPROPERTYKEY, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    // With SIATTRIBFLAGS_AND: the attributes that every item has.
    com::HRESULT GetAttributes(com::SIATTRIBFLAGS flags, com::SFGAOF mask,
                               com::SFGAOF* attributes) override {
        if (attributes == nullptr)
            return com::E_POINTER;
        if (flags != com::SIATTRIBFLAGS_AND && flags != com::SIATTRIBFLAGS_OR)
            return com::E_INVALIDARG;
        com::SFGAOF combined = flags == com::SIATTRIBFLAGS_AND ? mask : 0;
        for (const auto& path : paths_) {
            auto found = platform::path_attributes(path);
            if (!found)
                return com::E_FILE_NOT_FOUND;
            const com::SFGAOF own = (found->is_directory ? com::SFGAO_FOLDER : 0u) & mask;
            combined = flags == com::SIATTRIBFLAGS_AND ? combined & own : combined | own;
        }
        *attributes = combined;
        return combined == mask ? com::S_OK : com::S_FALSE;
    }
    com::HRESULT GetCount(com::DWORD* count) override {
        if (count == nullptr)
            return com::E_POINTER;
        *count = static_cast<com::DWORD>(paths_.size());
        return com::S_OK;
    }
    com::HRESULT GetItemAt(com::DWORD index, com::IShellItem** item) override {
        if (item == nullptr)
            return com::E_POINTER;
        *item = nullptr;
        if (index >= paths_.size())
            return com::E_INVALIDARG;
        *item = new Item(paths_[index]);
        return com::S_OK;
    }
    com::HRESULT EnumItems(com::IEnumShellItems**) override { return com::E_NOTIMPL; }

  private:
    std::vector<std::string> paths_;
};

}  // namespace

com::IShellItemArray* make_selection(std::vector<std::string> paths) {
    return new ItemArray(std::move(paths));
}

std::string item_kind(const std::string& path) {
    auto found = platform::path_attributes(path);
    if (!found)
        return "missing";
    return found->is_directory ? "folder" : "file";
}

}  // namespace shellhost
