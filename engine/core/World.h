// Every live scene object and component of the process, in creation order,
// and the phases of a frame that run over them. The Loop drives it.
//
// The per-frame phases walk a run list: the started components of active,
// live objects, side by side in one array, so that a frame reads each
// component once and never its scattered object. Whatever can change that
// set (activation, destruction, a new or newly started component) marks the
// list stale; it is rebuilt before the next phase, and a phase that sees it
// go stale half-way finishes with the full checks, in creation order.
//
// Look-ups by name, by type and of cameras are indexed, so that a caller may
// make them every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace quorvel::engine {

class Camera;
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

    /// The first component of type T (or derived from it) whose object is
    /// not being destroyed, in creation order; null when none.
    template <typename T>
    T* FindComponent() const;
    /// The first live object named `name`, in creation order; null when none.
    GameObject* FindObject(std::string_view name) const;
    /// Every camera component, in the order they were added.
    const std::vector<Camera*>& Cameras() const { return m_Cameras; }

    /// Something that decides which components a frame runs has changed.
    void RunListChanged() { m_RunListStale = true; }

private:
    // Where a search by type has got to; valid for one layout of m_Components.
    struct TypeScan {
        uint64_t layout = 0;
        size_t next = 0;   // the first index not yet looked at
        size_t found = 0;  // index of the match, when `hit`
        bool hit = false;
    };

    bool Runnable(Component* c) const;
    void RebuildRunList();
    template <typename Hook>
    void RunPhase(const char* name, Hook hook);
    Component* ScanForType(TypeScan& scan, bool (*matches)(Component*)) const;
    void ForgetDoomedNames();

    std::vector<std::unique_ptr<GameObject>> m_Objects;
    std::vector<Component*> m_Components;  // null where one was destroyed
    std::vector<Component*> m_RunList;
    bool m_RunListStale = true;
    std::map<std::string, std::vector<GameObject*>, std::less<>> m_ByName;
    std::vector<Camera*> m_Cameras;
    mutable std::unordered_map<std::type_index, TypeScan> m_TypeScans;
    uint64_t m_Layout = 1;  // counts up whenever m_Components loses entries
    bool m_AnyDestroyed = false;
    bool m_AnyComponentDestroyed = false;
    size_t m_UnstartedFrom = 0;
};

}  // namespace quorvel::engine

#include "quorvel/engine/core/GameObject.h"

namespace quorvel::engine {
template <typename T>
T* World::FindComponent() const {
    TypeScan& scan = m_TypeScans[std::type_index(typeid(T))];
    Component* c = ScanForType(scan, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
    return c ? dynamic_cast<T*>(c) : nullptr;
}
}  // namespace quorvel::engine
