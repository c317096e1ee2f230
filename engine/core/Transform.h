// Position, rotation and scale of a scene object, relative to its parent.
#pragma once

#include <vector>

#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : m_Owner(owner) {}

    GameObject& gameObject() const { return m_Owner; }

    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale{1, 1, 1};

    /// Position in world space.
    Vector3 position() const;
    void SetPosition(const Vector3& world);
    /// Rotation in world space.
    Quaternion rotation() const;
    void SetRotation(const Quaternion& world);
    /// Local rotation as Euler angles in degrees.
    Vector3 localEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(const Vector3& degrees) { localRotation = Quaternion::Euler(degrees); }
    /// Scale in world space (the product of the scales up the hierarchy).
    Vector3 lossyScale() const;

    /// A point of local space in world space.
    Vector3 TransformPoint(const Vector3& local) const;
    /// A world point in this transform's local space.
    Vector3 InverseTransformPoint(const Vector3& world) const;

    Transform* parent() const { return m_Parent; }
    /// Re-parents, keeping the world position when `keepWorld` is set.
    void SetParent(Transform* parent, bool keepWorld = false);
    const std::vector<Transform*>& children() const { return m_Children; }

private:
    GameObject& m_Owner;
    Transform* m_Parent = nullptr;
    std::vector<Transform*> m_Children;
};

}  // namespace quorvel::engine
