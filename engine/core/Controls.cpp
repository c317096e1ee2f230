// State logic of the UI controls and of the playing components.
#include <algorithm>
#include <cmath>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/ControlGroup.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/SoundSource.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/VideoPlayer.h"
#include "quorvel/engine/core/World.h"

namespace quorvel::engine {

// Decides whether controls accept input, edits the text of input fields, tracks playback and picks
// the main camera. A click must pass Interactable, which climbs the transforms through
// AllowsInteraction, before its callback runs. Playback keeps no running timer: Play stores the
// game time, and isPlaying compares the time passed since then with a length whenever it is asked.
bool ControlGroup::AllowsInteraction(const GameObject& obj) {
    for (const Transform* t = &obj.transform(); t; t = t->parent()) {
        for (auto& c : t->gameObject().components()) {
            // One blocking group anywhere on the way up is enough; an interactable group nearer
            // the control does not override it.
            if (auto* g = dynamic_cast<ControlGroup*>(c.get()); g && !g->interactable) return false;
        }
    }
    return true;
}

bool Button::Interactable() const {
    return interactable && enabled && gameObject().activeInHierarchy() &&
           !gameObject().IsDestroyed() && ControlGroup::AllowsInteraction(gameObject());
}

bool Button::Click() {
    if (!Interactable()) return false;
    if (onClick) onClick();
    return true;
}

void InputField::ActivateInputField() {
    for (auto& o : World::Get().Objects()) {
        for (auto& c : o->components()) {
            // Clears the flag on every field, this one included, before setting it below, so that
            // at most one field holds the focus.
            if (auto* f = dynamic_cast<InputField*>(c.get())) f->m_Focused = false;
        }
    }
    m_Focused = true;
}

void InputField::Type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the UTF-8 character: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte counts as one, which keeps the loop moving forward.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        std::string ch = utf8.substr(i, len);
        i += len;
        if (ch == "\n" || ch == "\r") continue;
        // Tests the whole character, so a surrogate pair is never half accepted: with a limit of 5
        // and 4 units used, an emoji of 2 units is refused. The rest of the input is then dropped
        // too.
        if (characterLimit > 0 && Utf16Length(text + ch) > characterLimit) break;
        text += ch;
    }
}

void InputField::Backspace() {
    if (text.empty()) return;
    // Walks back over continuation bytes (10xxxxxx) to the lead byte, so that a whole character
    // goes: for C3 A9 both bytes are erased.
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

void SoundSource::Play() {
    m_Playing = true;
    m_StartedAt = Time::time();
    ++m_PlayCount;
}
void SoundSource::Stop() { m_Playing = false; }
bool SoundSource::isPlaying() const {
    if (!m_Playing) return false;
    // A looping sound plays until Stop. Any other ends by the clock alone, while m_Playing stays
    // true.
    return loop || Time::time() - m_StartedAt < clipLength;
}

void ParticleEffect::Play() {
    m_Playing = true;
    m_StartedAt = Time::time();
    ++m_PlayCount;
}
void ParticleEffect::Stop() { m_Playing = false; }
bool ParticleEffect::isPlaying() const {
    return m_Playing && Time::time() - m_StartedAt < duration;
}
// Goes on growing after Stop or the end of the effect, as it does not look at m_Playing.
float ParticleEffect::elapsed() const { return Time::time() - m_StartedAt; }

void VideoPlayer::Start() {
    if (playOnAwake) Play();
}
void VideoPlayer::Play() {
    if (!playable) return;
    m_Playing = true;
    m_StartedAt = Time::time();
}
void VideoPlayer::Stop() { m_Playing = false; }
bool VideoPlayer::isPlaying() const {
    return m_Playing && Time::time() - m_StartedAt < clipLength;
}
float VideoPlayer::elapsed() const { return Time::time() - m_StartedAt; }

float Camera::VerticalAngleFor(float aspect) const {
    constexpr float REFERENCE_ASPECT = Screen::referenceWidth / Screen::referenceHeight;
    // Written as a negation so that NaN also falls back to the plain angle, along with zero and
    // negative aspects.
    if (!(aspect > 0) || aspect >= REFERENCE_ASPECT) return fieldOfView;
    // Keeps the horizontal view of the reference aspect on narrower screens. With a reference of 2
    // and 90 degrees, half the width is tan(45) * 2 = 2; an aspect of 1 then gives 2 * atan(2),
    // about 127 degrees.
    float halfAcross = std::tan(fieldOfView * DEG_TO_RAD / 2) * REFERENCE_ASPECT;
    return 2 * std::atan(halfAcross / aspect) * RAD_TO_DEG;
}

// The first object, in creation order, whose first camera is a main one
// that runs. Cameras are few: the world keeps them apart.
GameObject* Camera::Main() {
    std::vector<GameObject*> candidates;
    for (Camera* cam : World::Get().Cameras()) {
        GameObject& o = cam->gameObject();
        if (o.IsDestroyed() || !o.activeInHierarchy() || !cam->isMain || !cam->enabled) continue;
        // A main camera that is not the first camera on its object does not count.
        if (o.GetComponent<Camera>() == cam) candidates.push_back(&o);
    }
    if (candidates.size() <= 1) return candidates.empty() ? nullptr : candidates.front();
    // The camera list need not follow the order in which objects were created, so a tie is settled
    // by walking the objects themselves.
    for (auto& o : World::Get().Objects()) {
        if (std::find(candidates.begin(), candidates.end(), o.get()) != candidates.end())
            return o.get();
    }
    return nullptr;
}

}  // namespace quorvel::engine
