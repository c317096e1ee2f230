// A scene object: a name, a Transform, an active flag and its components.
// Objects live in the World; creation is immediate, destruction deferred to
// the end of the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/engine/core/Task.h"
#include "quorvel/engine/core/Transform.h"

namespace quorvel::engine {

class Component;

class GameObject {
public:
    /// Creates an object in the current scene, under `parent` when given.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    /// Creates an object from a registered template; null when no template has that name.
    static GameObject* Instantiate(std::string_view templateName);
    /// Registers a template: a function that fills a new object of that name.
    static void RegisterTemplate(std::string name, std::function<void(GameObject&)> fill);
    /// Destroys the object and its children at the end of the frame.
    static void Destroy(GameObject* obj);
    /// Destroys one component at the end of the frame.
    static void Destroy(Component* component);
    /// Keeps the object (a root object) alive across scene loads.
    static void DontDestroyOnLoad(GameObject* obj);
    /// The first live object with this name; null when none.
    static GameObject* Find(std::string_view name);

    GameObject(std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return m_Name; }
    Transform& transform() { return m_Transform; }
    const Transform& transform() const { return m_Transform; }

    /// Activates or deactivates the object together with its children.
    void SetActive(bool active);
    bool activeSelf() const { return m_ActiveSelf; }
    /// Active itself and under active parents only.
    bool activeInHierarchy() const { return m_ActiveInHierarchy; }
    /// Whether Destroy has been called on it (it goes at the end of the frame).
    bool IsDestroyed() const { return m_PendingDestroy; }
    bool persistent() const { return m_Persistent; }

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);
    /// The first component of type T (or derived from it); null when none.
    template <typename T>
    T* GetComponent() const;
    /// The first component of type T on this object or any descendant.
    template <typename T>
    T* GetComponentInChildren() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return m_Components; }

    /// Starts a task hosted by this object: its first segment runs now; the
    /// task ends when it returns or when this object is destroyed.
    void StartTask(Task task);
    /// Tasks of this object that have not finished.
    size_t RunningTasks();

    /// Weak while the object lives.
    std::weak_ptr<void> LifeToken() const { return m_Life; }

private:
    friend class World;
    void AttachComponent(Component* c);
    void RefreshActive(bool parentActive);

    std::string m_Name;
    Transform m_Transform{*this};
    bool m_ActiveSelf = true;
    bool m_ActiveInHierarchy = true;
    bool m_PendingDestroy = false;
    bool m_Persistent = false;
    std::vector<std::unique_ptr<Component>> m_Components;
    struct HostedTask {
        Task task;
        std::shared_ptr<TaskLife> life;
    };
    std::vector<HostedTask> m_Tasks;
    std::shared_ptr<int> m_Life = std::make_shared<int>(0);
};

template <typename T, typename... Args>
T* GameObject::AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    m_Components.push_back(std::move(owned));
    AttachComponent(raw);
    return raw;
}

template <typename T>
T* GameObject::GetComponent() const {
    for (auto& c : m_Components) {
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <typename T>
T* GameObject::GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : m_Transform.children()) {
        if (auto* t = child->gameObject().GetComponentInChildren<T>()) return t;
    }
    return nullptr;
}

}  // namespace quorvel::engine

#include "quorvel/engine/core/Component.h"
