// Scale and angles are set locally, so parts follow their parent's pose.
#include "game/MeshParts.h"

namespace defusal {

engine::GameObject* meshPart(const std::string& name, engine::GameObject* parent,
                             const char* meshName, const engine::Material& material,
                             engine::Vector3 localPos, engine::Vector3 localScale,
                             engine::Vector3 localAngles) {
    engine::GameObject* o = engine::GameObject::Create(name, parent);
    o->transform().localPosition = localPos;
    o->transform().localScale = localScale;
    o->transform().SetLocalEulerAngles(localAngles);
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->mesh = meshName;
    r->material = material;
    return o;
}

}  // namespace defusal
