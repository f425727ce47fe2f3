#pragma once
// An owning reference to a COM object: it holds one reference of its own and gives it back
// (Release) when it goes, is copied with AddRef and moved without touching the count. Works for
// any interface with AddRef and Release, this project's declarations as well as a platform
// SDK's.

#include <cstddef>
#include <utility>

namespace platform::com {

template <class Interface>
class Ref {
  public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Takes over a reference the caller owns, e.g. one a create function handed out.
    explicit Ref(Interface* owned) noexcept : pointer_(owned) {}

    Ref(const Ref& other) noexcept : pointer_(other.pointer_) {
        if (pointer_ != nullptr)
            pointer_->AddRef();
    }
    Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~Ref() { reset(); }

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    Interface& operator*() const noexcept { return *pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // The address of the pointer, for a call that hands out a reference through an
    // out-parameter. What was held is released first, so the slot is empty when it is filled.
    Interface** put() noexcept {
        reset();
        return &pointer_;
    }
    // put() as the void** of QueryInterface, CreateInstance and DllGetClassObject.
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // Releases what is held; the reference is empty afterwards.
    void reset() noexcept {
        if (Interface* held = std::exchange(pointer_, nullptr))
            held->Release();
    }
    // Hands the held reference to the caller, who releases it; the reference is empty
    // afterwards.
    Interface* detach() noexcept { return std::exchange(pointer_, nullptr); }

  private:
    Interface* pointer_ = nullptr;
};

}  // namespace platform::com
