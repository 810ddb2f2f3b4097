#pragma once
// Bound-method events: an event holds an object and one of its member functions, the way the
// component model expects. Two events are equal when both the object and the method are equal.
#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
public:
    TEvent() = default;
    TEvent(std::nullptr_t) {}

    template <class C, class M>
        requires std::is_member_function_pointer_v<M>
    TEvent(C* object, M method)
        : object_(static_cast<const void*>(object)),
          call_([object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); })
    {
        static_assert(sizeof(M) <= sizeof(key_), "method pointer too large");
        std::memcpy(key_.data(), &method, sizeof(M));
    }

    // A free function or lambda with an identity of the caller's choosing (used by tests and
    // by code that binds a closure). `identity` plays the role of the object.
    static TEvent Function(const void* identity, std::function<R(A...)> fn, unsigned tag = 0)
    {
        TEvent e;
        e.object_ = identity;
        e.call_ = std::move(fn);
        std::memcpy(e.key_.data(), &tag, sizeof tag);
        e.key_[sizeof(e.key_) - 1] = 1; // never equal to a bound method
        return e;
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    bool Assigned() const { return static_cast<bool>(call_); }
    const void* Object() const { return object_; }

    R operator()(A... args) const { return call_(std::forward<A>(args)...); }

    friend bool operator==(const TEvent& a, const TEvent& b)
    {
        if (!a.call_ || !b.call_)
            return !a.call_ && !b.call_;
        return a.object_ == b.object_ && a.key_ == b.key_;
    }
    friend bool operator!=(const TEvent& a, const TEvent& b) { return !(a == b); }

private:
    const void* object_ = nullptr;
    std::array<unsigned char, 24> key_{};
    std::function<R(A...)> call_;
};

class TObject;
using TNotifyEvent = TEvent<void(TObject* Sender)>;
