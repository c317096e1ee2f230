// The base of every component: per-frame, fixed-step and lifetime hooks.
//
// Awake runs when the component is added (before the scene builder sets its
// fields, so field-dependent work belongs in Start); Start runs once, before
// the first Update or FixedUpdate after its object is active; Update runs
// every frame and FixedUpdate every fixed step while the object is active
// in the hierarchy and the component is enabled.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "quorvel/engine/core/ComponentMemory.h"
#include "quorvel/engine/core/Task.h"

namespace quorvel::engine {

class GameObject;
class Transform;

class Component {
public:
    virtual ~Component() = default;

    // Components live side by side (ComponentMemory.h); the destructor is
    // virtual, so a delete hands back the size of the type it made.
    static void* operator new(std::size_t bytes) { return ComponentMemory::Allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept {
        ComponentMemory::Release(p, bytes);
    }
    // A type aligned past the slabs' alignment goes to the general heap.
    static void* operator new(std::size_t bytes, std::align_val_t align) {
        return ::operator new(bytes, align);
    }
    // The unsized form: clang leaves sized deallocation off by default.
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
        ::operator delete(p, align);
    }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    /// The app went to the background (true) or came back (false).
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    GameObject& gameObject() const { return *m_GameObject; }
    Transform& transform() const;
    template <typename T>
    T* GetComponent() const;

    /// Starts a task hosted by this component's object.
    void StartTask(Task task) const;

    /// False while the component is switched off; it then gets no Update or FixedUpdate.
    bool enabled = true;

    /// Weak while the component lives: a callback guarded by it never runs
    /// after the component is gone.
    std::weak_ptr<void> LifeToken() const { return m_Life; }

private:
    friend class GameObject;
    friend class World;
    GameObject* m_GameObject = nullptr;
    std::shared_ptr<int> m_Life = std::make_shared<int>(0);
    bool m_Started = false;
    bool m_Destroyed = false;
};

/// Wraps a callback so that it does nothing once `owner` is destroyed.
template <typename Fn>
auto Guarded(const Component& owner, Fn fn) {
    return [life = owner.LifeToken(), fn = std::move(fn)](auto&&... args) {
        if (!life.expired()) fn(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace quorvel::engine

#include "quorvel/engine/core/GameObject.h"

namespace quorvel::engine {
template <typename T>
T* Component::GetComponent() const {
    return m_GameObject->GetComponent<T>();
}
}  // namespace quorvel::engine
