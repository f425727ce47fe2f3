#include "platform/com/ref.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "platform/com/unknown.hpp"

namespace {

namespace com = platform::com;

// An object that only counts its references: zero means that every reference handed out came
// back. It lives on the test's stack.
class Counted final : public com::IUnknown {
  public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    com::HRESULT QueryInterface(com::RefIid, void** ppv) override {
        *ppv = nullptr;
        return com::e_nointerface;
    }
    com::ULONG AddRef() override { return ++count_; }
    com::ULONG Release() override { return --count_; }
    com::ULONG count() const { return count_; }

  private:
    com::ULONG count_ = 0;
};

// Hands out a reference to `object`, as a call with an out-parameter does.
com::HRESULT hand_out(Counted& object, com::IUnknown** out) {
    object.AddRef();
    *out = &object;
    return com::s_ok;
}

// A reference owned by the caller, as a create function hands it out.
Counted* owned(Counted& object) {
    object.AddRef();
    return &object;
}

TEST(ComRef, AdoptsTheCallersReferenceAndReleasesItWhenItGoes) {
    Counted object;
    {
        const com::Ref<Counted> ref(owned(object));
        EXPECT_TRUE(ref);
        EXPECT_EQ(ref.get(), &object);
        EXPECT_EQ(object.count(), 1u);
    }
    EXPECT_EQ(object.count(), 0u);
    EXPECT_FALSE(com::Ref<Counted>());
    EXPECT_FALSE(com::Ref<Counted>(nullptr));
}

TEST(ComRef, CopyAddsAReferenceAndMoveHandsItOver) {
    Counted object;
    com::Ref<Counted> first(owned(object));
    {
        com::Ref<Counted> copy = first;
        EXPECT_EQ(copy.get(), &object);
        EXPECT_EQ(object.count(), 2u);
        const com::Ref<Counted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), &object);
        EXPECT_EQ(object.count(), 2u);
    }
    EXPECT_EQ(object.count(), 1u);

    // Assignment releases what the target held.
    Counted other_object;
    com::Ref<Counted> other(owned(other_object));
    other = first;
    EXPECT_EQ(other_object.count(), 0u);
    EXPECT_EQ(object.count(), 2u);
    other = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(object.count(), 1u);
    const com::Ref<Counted>& same = other;
    other = same;  // onto itself: the count stays
    EXPECT_EQ(object.count(), 1u);
    other = nullptr;
    EXPECT_EQ(object.count(), 0u);
}

TEST(ComRef, PutReleasesWhatWasHeldBeforeTheSlotIsFilled) {
    Counted first;
    Counted second;
    com::Ref<com::IUnknown> ref;
    ASSERT_EQ(hand_out(first, ref.put()), com::s_ok);
    EXPECT_EQ(ref.get(), &first);
    EXPECT_EQ(first.count(), 1u);

    // The second call finds an empty slot: the first reference is back before it runs.
    com::IUnknown** slot = ref.put();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(first.count(), 0u);
    ASSERT_EQ(hand_out(second, slot), com::s_ok);
    EXPECT_EQ(ref.get(), &second);

    void** untyped = ref.put_void();
    EXPECT_EQ(*untyped, nullptr);
    EXPECT_EQ(second.count(), 0u);
}

TEST(ComRef, DetachHandsTheReferenceOutAndResetReleasesIt) {
    Counted object;
    com::Ref<Counted> ref(owned(object));
    Counted* raw = ref.detach();
    EXPECT_FALSE(ref);
    EXPECT_EQ(raw, &object);
    EXPECT_EQ(object.count(), 1u);
    ref = com::Ref<Counted>(raw);
    ref.reset();
    EXPECT_FALSE(ref);
    EXPECT_EQ(object.count(), 0u);
    ref.reset();  // an empty reference has nothing to release
    EXPECT_EQ(object.count(), 0u);
}

}  // namespace
