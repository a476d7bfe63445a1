#pragma once
// Intrusive reference counting for nodes and actions.

#include <cassert>
#include <concepts>
#include <cstddef>
#include <utility>

namespace engine {

/// Base of every reference-counted engine object. Starts with a count of 0; Ptr<T> owns references.
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) : count_(0) {}
    Ref& operator=(const Ref&) { return *this; }
    virtual ~Ref() = default;

    void retain() { ++count_; }
    void release() {
        assert(count_ > 0 && "release of an object with no references");
        if (--count_ == 0) delete this;
    }
    int reference_count() const { return count_; }

private:
    int count_ = 0;
};

/// Smart pointer holding one reference to a Ref-derived object.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* p) : p_(p) { if (p_) p_->retain(); }
    Ptr(const Ptr& o) : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Only upcasts convert by themselves; a downcast is spelled with ptr_cast.
    template <class U>
    requires std::convertible_to<U*, T*> Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
    ~Ptr() { if (p_) p_->release(); }

    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Ptr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }

private:
    T* p_ = nullptr;
};

/// Downcast for a pointer the caller knows to hold a T (a clone of a T, say); unchecked like
/// static_cast, so the caller's knowledge must be right.
template <class T, class U>
requires std::derived_from<T, U> Ptr<T> ptr_cast(const Ptr<U>& p) {
    return Ptr<T>(static_cast<T*>(p.get()));
}

/// Creates a reference-counted object.
template <class T, class... Args>
Ptr<T> make(Args&&... args) {
    return Ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace engine
