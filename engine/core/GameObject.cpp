// Scene objects: creation, activation, templates, components and hosted tasks.
#include "quorvel/engine/core/GameObject.h"

#include <algorithm>
#include <map>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/World.h"

namespace quorvel::engine {

namespace {
// Builds scene objects, keeps their active state in step with their parents, wakes components and
// starts hosted tasks. Create hands ownership to the World and returns a plain pointer;
// Instantiate does the same and then runs the fill function stored under the template's name. Both
// forms of Destroy only mark their target through the World. The effective active flag is cached
// on each object, and RefreshActive carries changes down the transform tree.
std::map<std::string, std::function<void(GameObject&)>, std::less<>>& Templates() {
    static std::map<std::string, std::function<void(GameObject&)>, std::less<>> t;
    return t;
}
}  // namespace

GameObject::GameObject(std::string name) : m_Name(std::move(name)) {}

GameObject::~GameObject() {
    // Tasks go first: their frames may point at components.
    m_Tasks.clear();
    m_Components.clear();
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    GameObject* obj = World::Get().Add(std::make_unique<GameObject>(std::move(name)));
    if (parent) {
        obj->m_Transform.SetParent(&parent->m_Transform);
        // A new object starts out active, so one made under an inactive parent must take over that
        // state here.
        obj->RefreshActive(parent->m_ActiveInHierarchy);
    }
    return obj;
}

void GameObject::RegisterTemplate(std::string name, std::function<void(GameObject&)> fill) {
    // Registering a name again replaces the earlier function.
    Templates()[std::move(name)] = std::move(fill);
}

GameObject* GameObject::Instantiate(std::string_view templateName) {
    auto it = Templates().find(templateName);
    if (it == Templates().end()) return nullptr;
    GameObject* obj = Create(std::string(templateName));
    // The object is already in the World here, so components added by the function wake up at
    // once.
    it->second(*obj);
    return obj;
}

void GameObject::Destroy(GameObject* obj) {
    if (obj) World::Get().MarkForDestroy(obj);
}

void GameObject::Destroy(Component* component) {
    if (component) World::Get().MarkForDestroy(component);
}

void GameObject::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    Transform* root = &obj->m_Transform;
    while (root->parent()) root = root->parent();
    // The flag is set on the topmost ancestor, whichever object of the tree was passed in.
    root->gameObject().m_Persistent = true;
}

GameObject* GameObject::Find(std::string_view name) { return World::Get().FindObject(name); }

void GameObject::SetActive(bool active) {
    m_ActiveSelf = active;
    Transform* p = m_Transform.parent();
    RefreshActive(p ? p->gameObject().m_ActiveInHierarchy : true);
}

void GameObject::RefreshActive(bool parentActive) {
    const bool was = m_ActiveInHierarchy;
    // m_ActiveSelf is left alone when a parent changes: a child switched off by itself stays off
    // after its parent goes off and on again.
    m_ActiveInHierarchy = parentActive && m_ActiveSelf;
    if (was != m_ActiveInHierarchy) World::Get().RunListChanged();
    for (Transform* child : m_Transform.children()) {
        child->gameObject().RefreshActive(m_ActiveInHierarchy);
    }
}

void GameObject::AttachComponent(Component* c) {
    // The owner must be set before Awake, which may already call transform() or StartTask.
    c->m_GameObject = this;
    World::Get().Register(c);
    try {
        c->Awake();
    } catch (const std::exception& e) {
        // A component whose Awake throws is reported but stays attached and registered, and
        // AddComponent still returns it.
        Log::Error(std::string("Exception in Awake: ") + e.what());
    }
}

void GameObject::StartTask(Task task) {
    // A task given to an object marked for destruction is dropped without being resumed here.
    if (task.Done() || m_PendingDestroy) return;
    auto life = std::make_shared<TaskLife>();
    m_Tasks.push_back({std::move(task), life});
    // The vector may grow while the first segment runs (it may start more
    // tasks), so start through a handle, not through the element.
    auto handle = m_Tasks.back().task.handle();
    handle.promise().root = true;
    handle.promise().life = life;
    handle.resume();
}

size_t GameObject::RunningTasks() {
    // Counting also removes the finished tasks from the list, which is why this method is not
    // const.
    m_Tasks.erase(std::remove_if(m_Tasks.begin(), m_Tasks.end(),
                                 [](const HostedTask& t) { return t.task.Done(); }),
                  m_Tasks.end());
    return m_Tasks.size();
}

Transform& Component::transform() const { return m_GameObject->transform(); }

void Component::StartTask(Task task) const { m_GameObject->StartTask(std::move(task)); }

}  // namespace quorvel::engine
