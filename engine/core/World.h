// Every live scene object and component of the process, in creation order,
// and the phases of a frame that run over them. The Loop drives it.
#pragma once

#include <memory>
#include <vector>

namespace quorvel::engine {

class Component;
class GameObject;

class World {
public:
    static World& Get();

    GameObject* Add(std::unique_ptr<GameObject> obj);
    void Register(Component* c);
    const std::vector<std::unique_ptr<GameObject>>& Objects() const { return m_Objects; }

    /// Runs Start of every active component that has not started yet.
    void RunStarts();
    void RunFixedUpdates();
    void RunUpdates();
    /// Calls OnApplicationPause / OnApplicationQuit of every component.
    void NotifyPause(bool paused);
    void NotifyQuit();

    void MarkForDestroy(GameObject* obj);
    void MarkForDestroy(Component* c);
    /// Destroys what was marked during the frame: OnDestroy, tasks ended, memory freed.
    void FlushDestroyed();
    /// Marks every object that does not survive scene loads.
    void MarkSceneObjects();
    /// Finished tasks leave their hosts.
    void SweepTasks();

    template <typename T>
    T* FindComponent() const;

private:
    bool Runnable(Component* c) const;
    std::vector<std::unique_ptr<GameObject>> m_Objects;
    std::vector<Component*> m_Components;  // null where one was destroyed
    bool m_AnyDestroyed = false;
    bool m_AnyComponentDestroyed = false;
    size_t m_UnstartedFrom = 0;
};

}  // namespace quorvel::engine

#include "quorvel/engine/core/GameObject.h"

namespace quorvel::engine {
template <typename T>
T* World::FindComponent() const {
    for (Component* c : m_Components) {
        if (!c) continue;
        if (auto* t = dynamic_cast<T*>(c)) {
            if (!t->gameObject().IsDestroyed()) return t;
        }
    }
    return nullptr;
}
}  // namespace quorvel::engine
