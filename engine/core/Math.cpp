// Quaternion arithmetic and the Euler-angle convention of the engine.
#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

// Builds quaternions, applies them to vectors and converts them to and from Euler angles in
// degrees. Euler multiplies three AxisAngle rotations as qy * qx * qz, which turns a vector about
// z first; EulerAngles relies on that very order, so the two must change together. AxisAngle
// scales its axis to unit length and gives the identity for a zero axis.
Quaternion Quaternion::AxisAngle(const Vector3& axis, float degrees) {
    float half = degrees * DEG_TO_RAD * 0.5f;
    float s = std::sin(half);
    float len = axis.Length();
    if (len == 0) return {};
    return {axis.x / len * s, axis.y / len * s, axis.z / len * s, std::cos(half)};
}

Quaternion Quaternion::Euler(const Vector3& d) {
    Quaternion qx = AxisAngle({1, 0, 0}, d.x);
    Quaternion qy = AxisAngle({0, 1, 0}, d.y);
    Quaternion qz = AxisAngle({0, 0, 1}, d.z);
    return qy * qx * qz;
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(const Vector3& v) const {
    // v' = q v q*, expanded.
    float tx = 2 * (y * v.z - z * v.y);
    float ty = 2 * (z * v.x - x * v.z);
    float tz = 2 * (x * v.y - y * v.x);
    return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz),
            v.z + w * tz + (x * ty - y * tx)};
}

static float Wrap360(float a) {
    // fmod keeps the sign, so -90 stays -90 and becomes 270 in the next step.
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, which must become 0.
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

Vector3 Quaternion::EulerAngles() const {
    // Inverse of Euler(): q = qy * qx * qz.
    float sinX = 2 * (w * x - y * z);
    // Rounding can push the value just past 1, where asin would return NaN.
    sinX = std::fmax(-1.0f, std::fmin(1.0f, sinX));
    float ax = std::asin(sinX);
    float ay, az;
    // The limit lies at about 89.2 degrees of x.
    if (std::fabs(sinX) < 0.9999f) {
        ay = std::atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y));
        az = std::atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z));
    } else {
        // Near 90 degrees y and z turn about the same axis and cannot be told apart, so y takes
        // the whole turn and z is 0.
        ay = std::atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
        az = 0;
    }
    return {Wrap360(ax * RAD_TO_DEG), Wrap360(ay * RAD_TO_DEG), Wrap360(az * RAD_TO_DEG)};
}

}  // namespace quorvel::engine
