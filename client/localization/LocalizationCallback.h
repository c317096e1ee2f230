// A change listener of the localization manager, identified by its object
// and operation: two callbacks made separately for the same member function
// of the same object are the same subscriber.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <type_traits>

namespace quorvel::localization {

class LocalizationCallback {
public:
    /// A member function of an object (the object must outlive its subscription).
    template <typename T>
    LocalizationCallback(T* object, void (T::*method)())
        : m_Object(object), m_SameOperation(&SameMethod<T>), m_Call([object, method] { (object->*method)(); }) {
        static_assert(sizeof(method) <= sizeof(m_Operation));
        std::memcpy(m_Operation.data(), &method, sizeof(method));
    }
    /// A free function.
    LocalizationCallback(void (*fn)())
        : m_SameOperation(&SameFunction), m_Call(fn) {
        std::memcpy(m_Operation.data(), &fn, sizeof(fn));
    }

    void operator()() const {
        if (m_Call) m_Call();
    }

    friend bool operator==(const LocalizationCallback& a, const LocalizationCallback& b) {
        return a.m_Object == b.m_Object && a.m_SameOperation == b.m_SameOperation && a.m_SameOperation(a, b);
    }

private:
    template <typename T>
    static bool SameMethod(const LocalizationCallback& a, const LocalizationCallback& b) {
        void (T::*ma)();
        void (T::*mb)();
        std::memcpy(&ma, a.m_Operation.data(), sizeof(ma));
        std::memcpy(&mb, b.m_Operation.data(), sizeof(mb));
        return ma == mb;
    }
    static bool SameFunction(const LocalizationCallback& a, const LocalizationCallback& b) {
        void (*fa)();
        void (*fb)();
        std::memcpy(&fa, a.m_Operation.data(), sizeof(fa));
        std::memcpy(&fb, b.m_Operation.data(), sizeof(fb));
        return fa == fb;
    }

    const void* m_Object = nullptr;
    bool (*m_SameOperation)(const LocalizationCallback&, const LocalizationCallback&);
    alignas(std::max_align_t) std::array<unsigned char, 2 * sizeof(void*)> m_Operation{};
    std::function<void()> m_Call;
};

}  // namespace quorvel::localization
