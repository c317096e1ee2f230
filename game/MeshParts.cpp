// Scale and angles are set locally, so parts follow their parent's pose.
#include "game/MeshParts.h"

namespace defusal {

// Builds one visible piece of a larger model: creates the object, places it in its parent's space,
// then gives it a renderer with the mesh, chosen by name, and the material. The returned object
// can itself be the parent of further parts.
quorvel::engine::GameObject* meshPart(const std::string& name, quorvel::engine::GameObject* parent,
                             const char* meshName, const quorvel::engine::Material& material,
                             quorvel::engine::Vector3 localPos, quorvel::engine::Vector3 localScale,
                             quorvel::engine::Vector3 localAngles) {
    quorvel::engine::GameObject* o = quorvel::engine::GameObject::Create(name, parent);
    o->transform().localPosition = localPos;
    o->transform().localScale = localScale;
    o->transform().SetLocalEulerAngles(localAngles);
    auto* r = o->AddComponent<quorvel::engine::MeshRenderer>();
    r->mesh = meshName;
    r->material = material;
    return o;
}

}  // namespace defusal
