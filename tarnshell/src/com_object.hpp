#pragma once
// The COM identity shared by every object of the handler. An object is one allocation holding,
// in this order: the identity face (IUnknown + IInspectable), the interface face (the class's
// own interface), the class's data, and one atomic reference count. Both faces reach the same
// data and the same count.
//
// A class `Impl` derives from IInspectable and from its own interface, declares its interface
// id as `kOwnIid`, and implements its interface's own methods; ComObject<Impl> supplies the
// identity methods and the count.

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "platform/com/unknown.hpp"
#include "server_counts.hpp"

namespace tarnshell {

namespace com = platform::com;

template <class Impl>
class ComObject final : public Impl {
  public:
    // A new object with one reference, or null when it cannot be built.
    template <class... Args>
    static ComObject* create(Args&&... args) noexcept {
        try {
            return new ComObject(std::forward<Args>(args)...);
        } catch (...) {
            return nullptr;
        }
    }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    com::IInspectable* identity() { return static_cast<com::IInspectable*>(this); }
    typename Impl::Interface* face() { return static_cast<typename Impl::Interface*>(this); }

    com::HRESULT QueryInterface(com::RefIid riid, void** ppvObject) override {
        if (riid == nullptr || ppvObject == nullptr)
            return com::e_pointer;
        if (*riid == com::IID_IUnknown || *riid == com::IID_IInspectable ||
            *riid == com::IID_IAgileObject) {
            *ppvObject = identity();
        } else if (*riid == Impl::kOwnIid) {
            *ppvObject = face();
        } else {
            *ppvObject = nullptr;
            return com::e_nointerface;
        }
        AddRef();
        return com::s_ok;
    }

    com::ULONG AddRef() override {
        return static_cast<com::ULONG>(count_.fetch_add(1, std::memory_order_relaxed) + 1);
    }

    com::ULONG Release() override {
        const std::size_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
            // Only now, with the object's members gone (its sub-command list, its share of the
            // connection), may DllCanUnloadNow say yes.
            object_destroyed();
        }
        return static_cast<com::ULONG>(left);
    }

    com::HRESULT GetIids(com::ULONG* iidCount, com::IID** iids) override {
        if (iidCount == nullptr || iids == nullptr)
            return com::e_pointer;
        *iidCount = 0;
        *iids = nullptr;
        return com::s_ok;
    }

    com::HRESULT GetRuntimeClassName(com::HSTRING* className) override {
        if (className == nullptr)
            return com::e_pointer;
        *className = nullptr;
        return com::s_ok;
    }

    com::HRESULT GetTrustLevel(com::TrustLevel* trustLevel) override {
        if (trustLevel == nullptr)
            return com::e_pointer;
        *trustLevel = com::BaseTrust;
        return com::s_ok;
    }

  private:
    template <class... Args>
    explicit ComObject(Args&&... args) : Impl(std::forward<Args>(args)...) {
        object_created();
    }
    ~ComObject() = default;

    std::atomic<std::size_t> count_{1};
};

}  // namespace tarnshell
