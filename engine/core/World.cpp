// Frame phases over all components, and deferred destruction.
#include "quorvel/engine/core/World.h"

#include <algorithm>
#include <exception>
#include <string>

#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Task.h"

namespace quorvel::engine {

// Owns the scene objects and keeps a flat list of raw component pointers, which the frame phases
// walk in registration order. Destruction has two steps: marking only sets flags and ends tasks,
// and FlushDestroyed later runs OnDestroy and frees the memory, so pointers stay usable until the
// flush. RunStarts has to reach a component before the update phases will call it. Exceptions
// derived from std::exception are logged per hook and do not stop a phase.
World& World::Get() {
    static World w;
    return w;
}

GameObject* World::Add(std::unique_ptr<GameObject> obj) {
    GameObject* raw = obj.get();
    m_Objects.push_back(std::move(obj));
    m_ByName[raw->name()].push_back(raw);
    return raw;
}

void World::Register(Component* c) {
    m_Components.push_back(c);
    if (auto* camera = dynamic_cast<Camera*>(c)) m_Cameras.push_back(camera);
}

GameObject* World::FindObject(std::string_view name) const {
    auto it = m_ByName.find(name);
    if (it == m_ByName.end()) return nullptr;
    for (GameObject* o : it->second) {
        if (!o->m_PendingDestroy) return o;
    }
    return nullptr;
}

// An object's destruction is final until the flush, and the flush starts a
// new layout, so what a scan has passed over stays passed.
Component* World::ScanForType(TypeScan& scan, bool (*matches)(Component*)) const {
    if (scan.layout != m_Layout) scan = TypeScan{m_Layout};
    if (scan.hit) {
        Component* c = m_Components[scan.found];
        if (c && !c->m_GameObject->IsDestroyed()) return c;
        scan.hit = false;
        scan.next = scan.found + 1;
    }
    for (size_t i = scan.next; i < m_Components.size(); ++i) {
        Component* c = m_Components[i];
        if (c && !c->m_GameObject->IsDestroyed() && matches(c)) {
            scan.hit = true;
            scan.found = i;
            scan.next = i + 1;
            return c;
        }
    }
    scan.next = m_Components.size();
    return nullptr;
}

// One pass over every name, while the doomed objects still say so: many
// objects may share a name, and one at a time would cost each the others.
void World::ForgetDoomedNames() {
    for (auto it = m_ByName.begin(); it != m_ByName.end();) {
        std::erase_if(it->second, [](GameObject* o) { return o->m_PendingDestroy; });
        it = it->second.empty() ? m_ByName.erase(it) : std::next(it);
    }
}

bool World::Runnable(Component* c) const {
    return c && c->enabled && !c->m_Destroyed && c->m_GameObject->activeInHierarchy() &&
           !c->m_GameObject->IsDestroyed();
}

// A component hook that throws is logged; the frame goes on.
template <typename Fn>
static void Guard(const char* hook, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error(std::string("Exception in ") + hook + ": " + e.what());
    }
}

void World::RunStarts() {
    // Components before m_UnstartedFrom have all started, unless they were
    // inactive then; a rescan from the start is rare (activation), so keep
    // it simple: scan for unstarted ones from the first unstarted index.
    size_t n = m_Components.size();
    size_t firstPending = n;
    for (size_t i = m_UnstartedFrom; i < n; ++i) {
        Component* c = m_Components[i];
        if (!c || c->m_Started) continue;
        if (!Runnable(c)) {
            if (firstPending == n) firstPending = i;
            continue;
        }
        c->m_Started = true;
        m_RunListStale = true;
        Guard("Start", [&] { c->Start(); });
    }
    m_UnstartedFrom = std::min(firstPending, m_Components.size());
}

void World::RebuildRunList() {
    m_RunList.clear();
    for (Component* c : m_Components) {
        if (c && c->m_Started && !c->m_Destroyed && c->m_GameObject->activeInHierarchy() &&
            !c->m_GameObject->IsDestroyed())
            m_RunList.push_back(c);
    }
    m_RunListStale = false;
}

// `enabled` is a plain field that anyone may set: it lives in the component
// itself and is read at the call. What the list was built from is read there
// again only once something changed it during this phase.
template <typename Hook>
void World::RunPhase(const char* name, Hook hook) {
    if (m_RunListStale) RebuildRunList();
    const size_t count = m_Components.size();
    const size_t runners = m_RunList.size();
    // The list is only rebuilt before a phase, so its place is read once;
    // the stale flag is read after each hook, the one thing that can set it.
    Component* const* list = m_RunList.data();
    size_t i = 0;
    while (i < runners) {
        Component* c = list[i++];
        if (!c->enabled) continue;
        Guard(name, [&] { hook(c); });
        if (m_RunListStale) break;
    }
    if (!m_RunListStale) return;
    // Go on from just after the last one run, over every component, as a
    // phase without a list would. Indices hold during a phase: entries only
    // leave m_Components at the end of the frame.
    size_t from = 0;
    if (i > 0)
        from = static_cast<size_t>(
                   std::find(m_Components.begin(), m_Components.end(), m_RunList[i - 1]) -
                   m_Components.begin()) +
               1;
    for (size_t j = from; j < count; ++j) {
        Component* c = m_Components[j];
        if (!Runnable(c) || !c->m_Started) continue;
        Guard(name, [&] { hook(c); });
    }
}

void World::RunFixedUpdates() {
    RunPhase("FixedUpdate", [](Component* c) { c->FixedUpdate(); });
}

void World::RunUpdates() {
    RunPhase("Update", [](Component* c) { c->Update(); });
}

void World::NotifyPause(bool paused) {
    // The size is read anew on each turn, so components registered by a hook are notified as well.
    // Disabled, inactive and unstarted components are included, unlike in the update phases.
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i];
        if (c && !c->m_Destroyed) Guard("OnApplicationPause", [&] { c->OnApplicationPause(paused); });
    }
}

void World::NotifyQuit() {
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i];
        if (c && !c->m_Destroyed) Guard("OnApplicationQuit", [&] { c->OnApplicationQuit(); });
    }
}

void World::MarkForDestroy(GameObject* obj) {
    if (!obj) return;
    m_AnyDestroyed = true;
    std::vector<GameObject*> stack{obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->m_PendingDestroy = true;
        m_RunListStale = true;
        // Its tasks end now: nothing of a doomed object resumes.
        for (auto& t : o->m_Tasks) t.life->alive = false;
        for (Transform* child : o->transform().children()) stack.push_back(&child->gameObject());
    }
}

void World::MarkForDestroy(Component* c) {
    if (!c || c->m_Destroyed) return;
    c->m_Destroyed = true;
    m_AnyComponentDestroyed = true;
    m_RunListStale = true;
}

void World::MarkSceneObjects() {
    for (auto& o : m_Objects) {
        // Children of a surviving root survive with it.
        Transform* root = &o->transform();
        while (root->parent()) root = root->parent();
        // Only the root's flag counts. MarkForDestroy leaves m_Objects unchanged, so calling it
        // inside this loop does not disturb the iteration.
        if (!root->gameObject().m_Persistent) MarkForDestroy(o.get());
    }
}

void World::FlushDestroyed() {
    if (!m_AnyComponentDestroyed && !m_AnyDestroyed) return;
    // Pointers in the run list and the places searches have reached go stale.
    m_RunListStale = true;
    ++m_Layout;
    if (m_AnyComponentDestroyed) {
        m_AnyComponentDestroyed = false;
        for (auto& o : m_Objects) {
            auto& comps = o->m_Components;
            for (auto& c : comps) {
                if (c->m_Destroyed && !o->m_PendingDestroy) {
                    Guard("OnDestroy", [&] { c->OnDestroy(); });
                    std::replace(m_Components.begin(), m_Components.end(), c.get(),
                                 static_cast<Component*>(nullptr));
                    std::erase(m_Cameras, c.get());
                }
            }
            comps.erase(std::remove_if(comps.begin(), comps.end(),
                                       [&](auto& c) { return c->m_Destroyed && !o->m_PendingDestroy; }),
                        comps.end());
        }
    }
    if (m_AnyDestroyed) {
        m_AnyDestroyed = false;
        // OnDestroy of everything first, while the objects can still see each other.
        for (auto& o : m_Objects) {
            if (!o->m_PendingDestroy) continue;
            for (auto& c : o->m_Components) {
                Guard("OnDestroy", [&] { c->OnDestroy(); });
                c->m_Destroyed = true;
            }
        }
        for (Component*& c : m_Components) {
            if (c && c->m_GameObject->m_PendingDestroy) c = nullptr;
        }
        std::erase_if(m_Cameras, [](Camera* camera) {
            return static_cast<Component*>(camera)->m_GameObject->m_PendingDestroy;
        });
        // Detach from surviving parents, then free.
        for (auto& o : m_Objects) {
            if (o->m_PendingDestroy && o->transform().parent() &&
                !o->transform().parent()->gameObject().m_PendingDestroy) {
                o->transform().SetParent(nullptr);
            }
        }
        std::vector<std::unique_ptr<GameObject>> doomed;
        auto mid = std::stable_partition(m_Objects.begin(), m_Objects.end(),
                                         [](auto& o) { return !o->m_PendingDestroy; });
        std::move(mid, m_Objects.end(), std::back_inserter(doomed));
        m_Objects.erase(mid, m_Objects.end());
        ForgetDoomedNames();
        // Children unlink from doomed parents before either is freed.
        for (auto& o : doomed) {
            while (!o->transform().children().empty())
                o->transform().children().back()->SetParent(nullptr);
        }
        doomed.clear();
    }
    m_Components.erase(std::remove(m_Components.begin(), m_Components.end(), nullptr),
                       m_Components.end());
    m_UnstartedFrom = 0;
}

void World::SweepTasks() {
    static unsigned long swept = 0;
    // An unchanged count means no task has finished since the last sweep, which saves the walk
    // over all objects.
    if (TaskScheduler::FinishedCount() == swept) return;
    swept = TaskScheduler::FinishedCount();
    for (auto& o : m_Objects) {
        if (o->m_Tasks.empty()) continue;
        o->RunningTasks();
    }
}

}  // namespace quorvel::engine
