// Transform hierarchy arithmetic.
#include "quorvel/engine/core/Transform.h"

#include <algorithm>

namespace quorvel::engine {

// Converts points, rotations and scales between local and world space by recursing through
// m_Parent; nothing is cached, so a change to a parent shows at the next read. The setters turn a
// world value into the parent's space and store it locally. Inverse is the conjugate, which undoes
// a rotation only for unit quaternions.
static Quaternion Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

Vector3 Transform::TransformPoint(const Vector3& local) const {
    Vector3 p = localRotation * local.Scaled(localScale) + localPosition;
    return m_Parent ? m_Parent->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse order, outermost parent first: with position 10, scale 2 and no
// rotation, world 14 gives (14 - 10) / 2 = 2.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 p = m_Parent ? m_Parent->InverseTransformPoint(world) : world;
    Vector3 r = Inverse(localRotation) * (p - localPosition);
    // A zero scale yields 0 on that axis instead of a division by zero.
    auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
    return {div(r.x, localScale.x), div(r.y, localScale.y), div(r.z, localScale.z)};
}

Vector3 Transform::position() const {
    return m_Parent ? m_Parent->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(const Vector3& world) {
    localPosition = m_Parent ? m_Parent->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
    return m_Parent ? m_Parent->rotation() * localRotation : localRotation;
}

void Transform::SetRotation(const Quaternion& world) {
    localRotation = m_Parent ? Inverse(m_Parent->rotation()) * world : world;
}

Vector3 Transform::lossyScale() const {
    return m_Parent ? m_Parent->lossyScale().Scaled(localScale) : localScale;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    // Read before the links change, since both getters go through m_Parent; localScale is not
    // converted.
    Vector3 world = position();
    Quaternion worldRot = rotation();
    if (m_Parent) {
        auto& c = m_Parent->m_Children;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    m_Parent = parent;
    if (m_Parent) m_Parent->m_Children.push_back(this);
    if (keepWorld) {
        SetPosition(world);
        SetRotation(worldRot);
    }
}

}  // namespace quorvel::engine
