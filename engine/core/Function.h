#pragma once
// Two light stand-ins for std::function, for the engine's many small callables: a behaviour
// class's fields, message handlers and factory, the frame hooks, the readers of scene data
// and the walks over objects.
//
// - FunctionRef<R(A...)> refers to a callable that outlives it, for a call made before the
//   callee returns (a parameter such as a walk's visitor). Two pointers; nothing is copied.
// - SmallFunction<R(A...)> keeps a small, trivially copyable callable: a function, or a lambda
//   that captures a member pointer or up to two pointers. It holds the callable's bytes and one
//   call pointer: no heap, and no class with a virtual table and a type name per callable, which
//   is what std::function makes of every lambda it is given (tens of kilobytes in the browser
//   build, where every behaviour field and handler is one). A callable that does not fit is
//   refused at compile time; such a place keeps std::function.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class Signature>
class FunctionRef;

template <class R, class... A>
class FunctionRef<R(A...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                                std::is_invocable_r_v<R, F&, A...>>>
    FunctionRef(F&& f)  // NOLINT(google-explicit-constructor): takes the place of a std::function parameter
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))), call_([](void* c, A... a) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(c))(std::forward<A>(a)...);
          }) {}

    R operator()(A... a) const { return call_(callable_, std::forward<A>(a)...); }

private:
    void* callable_;
    R (*call_)(void*, A...);
};

template <class Signature>
class SmallFunction;

template <class R, class... A>
class SmallFunction<R(A...)> {
    // Room for a member function pointer (two words in the common C++ ABIs) or two pointers.
    struct alignas(8) Storage {
        unsigned char bytes[2 * sizeof(void*) > 8 ? 2 * sizeof(void*) : 8];
    };

public:
    SmallFunction() = default;
    SmallFunction(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, SmallFunction> &&
                                                std::is_invocable_r_v<R, const F&, A...>>>
    SmallFunction(F f) {  // NOLINT(google-explicit-constructor): takes the place of a std::function
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "SmallFunction keeps only trivially copyable callables; use std::function");
        static_assert(sizeof(F) <= sizeof(Storage) && alignof(F) <= alignof(Storage),
                      "too large for a SmallFunction; use std::function");
        ::new (static_cast<void*>(&storage_)) F(f);
        call_ = [](const Storage& s, A... a) -> R {
            return (*std::launder(reinterpret_cast<const F*>(&s)))(std::forward<A>(a)...);
        };
    }

    R operator()(A... a) const { return call_(storage_, std::forward<A>(a)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    Storage storage_{};
    R (*call_)(const Storage&, A...) = nullptr;
};

}  // namespace engine
