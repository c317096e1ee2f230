// Frame phases over all components, and deferred destruction.
#include "quorvel/engine/core/World.h"

#include <algorithm>
#include <exception>
#include <string>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Task.h"

namespace quorvel::engine {

World& World::Get() {
    static World w;
    return w;
}

GameObject* World::Add(std::unique_ptr<GameObject> obj) {
    GameObject* raw = obj.get();
    m_Objects.push_back(std::move(obj));
    return raw;
}

void World::Register(Component* c) { m_Components.push_back(c); }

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
        Guard("Start", [&] { c->Start(); });
    }
    m_UnstartedFrom = std::min(firstPending, m_Components.size());
}

void World::RunFixedUpdates() {
    size_t n = m_Components.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_Components[i];
        if (!Runnable(c) || !c->m_Started) continue;
        Guard("FixedUpdate", [&] { c->FixedUpdate(); });
    }
}

void World::RunUpdates() {
    size_t n = m_Components.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_Components[i];
        if (!Runnable(c) || !c->m_Started) continue;
        Guard("Update", [&] { c->Update(); });
    }
}

void World::NotifyPause(bool paused) {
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
        // Its tasks end now: nothing of a doomed object resumes.
        for (auto& t : o->m_Tasks) t.life->alive = false;
        for (Transform* child : o->transform().children()) stack.push_back(&child->gameObject());
    }
}

void World::MarkForDestroy(Component* c) {
    if (!c || c->m_Destroyed) return;
    c->m_Destroyed = true;
    m_AnyComponentDestroyed = true;
}

void World::MarkSceneObjects() {
    for (auto& o : m_Objects) {
        // Children of a surviving root survive with it.
        Transform* root = &o->transform();
        while (root->parent()) root = root->parent();
        if (!root->gameObject().m_Persistent) MarkForDestroy(o.get());
    }
}

void World::FlushDestroyed() {
    if (!m_AnyComponentDestroyed && !m_AnyDestroyed) return;
    if (m_AnyComponentDestroyed) {
        m_AnyComponentDestroyed = false;
        for (auto& o : m_Objects) {
            auto& comps = o->m_Components;
            for (auto& c : comps) {
                if (c->m_Destroyed && !o->m_PendingDestroy) {
                    Guard("OnDestroy", [&] { c->OnDestroy(); });
                    std::replace(m_Components.begin(), m_Components.end(), c.get(),
                                 static_cast<Component*>(nullptr));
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
    if (TaskScheduler::FinishedCount() == swept) return;
    swept = TaskScheduler::FinishedCount();
    for (auto& o : m_Objects) {
        if (o->m_Tasks.empty()) continue;
        o->RunningTasks();
    }
}

}  // namespace quorvel::engine
