#pragma once
// A selection for the handler's commands: an IShellItemArray of items with fixed paths and
// kinds, whose calls can be made to fail.

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/shell_item.hpp"

namespace tarnshell::testing {

struct TestItem {
    std::string path;  // the full parsing name, UTF-8
    bool is_folder = false;
    bool name_fails = false;  // GetDisplayName fails
};

class TestItemArray final : public platform::com::IShellItemArray {
  public:
    explicit TestItemArray(std::vector<TestItem> items) : items_(std::move(items)) {}
    ~TestItemArray() = default;  // a stack object; the count only checks the balance
    TestItemArray(const TestItemArray&) = delete;
    TestItemArray& operator=(const TestItemArray&) = delete;

    bool count_fails = false;
    bool attributes_fail = false;

    platform::com::HRESULT QueryInterface(platform::com::RefIid riid, void** ppv) override;
    platform::com::ULONG AddRef() override {
        return static_cast<platform::com::ULONG>(++references_);
    }
    platform::com::ULONG Release() override {
        return static_cast<platform::com::ULONG>(--references_);
    }

    platform::com::HRESULT BindToHandler(platform::com::IBindCtx*, platform::com::RefGuid,
                                         platform::com::RefIid, void**) override;
    platform::com::HRESULT GetPropertyStore(platform::com::GETPROPERTYSTOREFLAGS,
                                            platform::com::RefIid, void**) override;
    platform::com::HRESULT GetPropertyDescriptionList(platform::com::RefPropertyKey,
                                                      platform::com::RefIid, void**) override;
    platform::com::HRESULT GetAttributes(platform::com::SIATTRIBFLAGS flags,
                                         platform::com::SFGAOF mask,
                                         platform::com::SFGAOF* attributes) override;
    platform::com::HRESULT GetCount(platform::com::DWORD* count) override;
    platform::com::HRESULT GetItemAt(platform::com::DWORD index,
                                     platform::com::IShellItem** item) override;
    platform::com::HRESULT EnumItems(platform::com::IEnumShellItems**) override;

    // References handed out and not given back (the array's own and its items').
    long outstanding() const { return references_.load() + item_references_.load(); }

  private:
    std::vector<TestItem> items_;
    std::atomic<long> references_{0};
    std::atomic<long> item_references_{0};
};

}  // namespace tarnshell::testing
