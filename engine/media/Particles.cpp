// Particle paths and colours.
#include "quorvel/engine/media/Particles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "quorvel/engine/core/GameObject.h"

namespace quorvel::engine::media {

namespace {

// A small integer hash giving repeatable numbers in [0, 1).
float Rand01(uint32_t seed, uint32_t i, uint32_t k) {
    // The caller's k picks a separate number for the same particle, so its lifetime and speed, for
    // example, do not move together.
    uint32_t h = seed ^ (i * 0x9E3779B1u) ^ (k * 0x85EBCA77u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Keeps 24 bits, which a float holds exactly; the largest result is 16777215 / 16777216, still
    // below 1.
    return static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
}

// An even height u and an even angle spread directions evenly over the sphere. The bias is added
// before scaling back to length 1: with 0.6, (1, 0, 0) becomes about (0.86, 0.51, 0).
Vector3 RandomDirection(uint32_t seed, uint32_t i, float upBias) {
    float u = Rand01(seed, i, 1) * 2 - 1;
    float th = Rand01(seed, i, 2) * 2 * PI;
    float r = std::sqrt(std::max(0.0f, 1 - u * u));
    Vector3 d{r * std::cos(th), u, r * std::sin(th)};
    d.y += upBias;
    float len = d.Length();
    return len > 0 ? d * (1 / len) : Vector3{0, 1, 0};
}

Color Mix(const Color& a, const Color& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Right and up are the camera's axes, so a square spanned by them faces the viewer.
void Billboard(WorldBatch& batch, const Vector3& c, float size, const Vector3& right, const Vector3& up,
               const Color& col) {
    Vector3 r = right * (size * 0.5f), u = up * (size * 0.5f);
    const Vector3 q[4] = {c - r - u, c + r - u, c + r + u, c - r + u};
    batch.Quad(q, col);
}

// A streak from `tail` to `head`, `width` wide, facing the camera.
void Streak(WorldBatch& batch, const Vector3& tail, const Vector3& head, float width, const Vector3& right,
            const Vector3& up, const Color& col) {
    // Widen across the streak's screen direction; near enough with right/up.
    Vector3 d = head - tail;
    float dx = d.x * right.x + d.y * right.y + d.z * right.z;
    float dy = d.x * up.x + d.y * up.y + d.z * up.z;
    float len = std::sqrt(dx * dx + dy * dy);
    // Turns the direction on screen by a quarter. For dx 3 and dy 4, side points along -0.8 right
    // and 0.6 up. A streak seen end-on, or one without length, has no such direction and uses
    // right.
    Vector3 side = len > 1e-5f ? (right * (-dy / len) + up * (dx / len)) * (width * 0.5f) : right * (width * 0.5f);
    const Vector3 q[4] = {tail - side, tail + side, head + side, head - side};
    batch.Quad(q, col);
}

// Distance travelled with drag k from speed v after t seconds.
float Dragged(float v, float k, float t) { return v * (1 - std::exp(-k * t)) / k; }

}  // namespace

float Particles::Flash(const ParticleEffect& fx) {
    if (fx.effect != "explosion" || !fx.isPlaying()) return 0;
    float t = fx.elapsed();
    // Falls in a straight line from 0.6 at the start to 0 at 0.3 seconds, so it is 0.3 at 0.15
    // seconds, whatever the effect's duration.
    return t < 0 || t > 0.3f ? 0 : (1 - t / 0.3f) * 0.6f;
}

// Keeps no particles between frames: each one's place, size and colour are worked out anew from
// the elapsed time and its index. The random numbers must therefore stay the same throughout a
// play.
void Particles::Emit(const ParticleEffect& fx, const Vector3& o, float s, const Vector3& right,
                     const Vector3& up, WorldBatch& glow, WorldBatch* smoky) {
    if (!fx.isPlaying()) return;
    const float t = fx.elapsed();
    if (t < 0) return;
    // The lower limit keeps the lifetimes used as divisors above zero.
    const float dur = std::max(0.05f, fx.duration);
    // The seed holds steady during one play, and the play count changes it for the next, so a
    // repeated effect looks different.
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(fx.gameObject().name())) +
                          static_cast<uint32_t>(fx.playCount()) * 7919u;
    const Color base = fx.color;

    if (fx.effect == "sparks") {
        for (uint32_t i = 0; i < 36; ++i) {
            float life = dur * (0.35f + 0.65f * Rand01(seed, i, 3));
            if (t > life) continue;
            float a = t / life;
            Vector3 dir = RandomDirection(seed, i, 0.6f);
            float speed = s * (12 + 26 * Rand01(seed, i, 4));
            // Drag limits the outward distance to speed / 2.5, while the fall grows with the
            // square of time.
            auto at = [&](float tt) {
                return o + dir * Dragged(speed, 2.5f, tt) + Vector3{0, -0.5f * 40 * s * tt * tt, 0};
            };
            Color c = Mix({1, 1, 0.85f, 1}, base, a * 1.2f);
            c.a = 1 - a;
            // The streak covers the last 0.05 seconds of the path; the clamp stops its tail from
            // reaching back before the start.
            Streak(glow, at(std::max(0.0f, t - 0.05f)), at(t), s * 0.35f, right, up, c);
        }
        Billboard(glow, o, s * 6 * std::max(0.0f, 1 - t / (dur * 0.4f)), right, up, {1, 0.9f, 0.6f, 0.8f});
        return;
    }

    // explosion: smoke behind the fire, then the fire, then embers, sized
    // for a bomb some tens of units across.
    s *= 2.0f;
    // Without a batch of its own, the smoke goes into the glow batch.
    WorldBatch& smoke = smoky ? *smoky : glow;
    for (uint32_t i = 0; i < 40; ++i) {
        // Puffs start at different moments within the first 8% of the duration, and tt is each
        // puff's own clock.
        float start = dur * 0.08f * Rand01(seed, i, 5);
        float life = dur * (0.6f + 0.4f * Rand01(seed, i, 6));
        float tt = t - start;
        if (tt < 0 || tt > life) continue;
        float a = tt / life;
        // The offsets 1000, 2000 and 3000 give smoke, fire and embers different directions from
        // the same seed.
        Vector3 dir = RandomDirection(seed, 1000 + i, 0.8f);
        Vector3 p = o + dir * Dragged(s * 22, 1.8f, tt) + Vector3{0, s * 6 * tt, 0};
        float size = s * (6 + 16 * a) * (0.7f + 0.6f * Rand01(seed, i, 7));
        float g = 0.08f + 0.1f * Rand01(seed, i, 8);
        // Opacity rises over the first sixth of a second, so a puff does not pop into view, and
        // then fades with age.
        Billboard(smoke, p, size, right, up, {g, g, g * 1.1f, 0.55f * (1 - a) * std::min(1.0f, tt * 6)});
    }
    for (uint32_t i = 0; i < 120; ++i) {
        float life = dur * (0.25f + 0.45f * Rand01(seed, i, 9));
        if (t > life) continue;
        float a = t / life;
        Vector3 dir = RandomDirection(seed, 2000 + i, 0.3f);
        Vector3 p = o + dir * Dragged(s * (18 + 30 * Rand01(seed, i, 10)), 3.0f, t);
        float size = s * (3 + 7 * std::sqrt(a)) * (0.6f + 0.8f * Rand01(seed, i, 11));
        // Goes from near white to the effect's colour by age 0.3, then on to dark red; at age 0.65
        // it is halfway through that second stage.
        Color c = a < 0.3f ? Mix({1, 0.97f, 0.8f, 1}, base, a / 0.3f) : Mix(base, {0.6f, 0.08f, 0.02f, 1}, (a - 0.3f) / 0.7f);
        c.a = 0.5f * std::pow(1 - a, 1.3f);
        Billboard(glow, p, size, right, up, c);
    }
    for (uint32_t i = 0; i < 60; ++i) {
        float life = dur * (0.4f + 0.6f * Rand01(seed, i, 12));
        if (t > life) continue;
        float a = t / life;
        Vector3 dir = RandomDirection(seed, 3000 + i, 0.9f);
        float speed = s * (30 + 40 * Rand01(seed, i, 13));
        auto at = [&](float tt) {
            return o + dir * Dragged(speed, 1.2f, tt) + Vector3{0, -0.5f * 35 * s * tt * tt, 0};
        };
        Color c = Mix({1, 0.9f, 0.5f, 1}, base, a);
        c.a = 1 - a;
        Streak(glow, at(std::max(0.0f, t - 0.06f)), at(t), s * 0.5f, right, up, c);
    }
    // The core glow fades in the first part of the effect.
    float core = std::max(0.0f, 1 - t / (dur * 0.3f));
    // Grows while it fades: at 15% of the duration core is 0.5, so the size is 28 * s and the
    // opacity 0.3.
    if (core > 0) Billboard(glow, o, s * (18 + 20 * (1 - core)), right, up, {1, 0.8f, 0.45f, 0.6f * core});
}

}  // namespace quorvel::engine::media
