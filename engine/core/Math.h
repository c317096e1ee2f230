// Small value types of the engine: vectors, rotations, rectangles, colours.
// Rotations follow the common game-engine convention: Euler angles in
// degrees, applied about z, then x, then y.
#pragma once

#include <cmath>

namespace quorvel::engine {

constexpr float PI = 3.14159265358979f;
constexpr float DEG_TO_RAD = PI / 180.0f;
constexpr float RAD_TO_DEG = 180.0f / PI;

/// A 2D vector of floats.
struct Vector2 {
    float x = 0, y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

/// A 3D vector of floats.
struct Vector3 {
    float x = 0, y = 0, z = 0;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 Scaled(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

/// A 3D vector of integers (grid cells, tile coordinates).
struct Vector3Int {
    int x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3Int&, const Vector3Int&) = default;
};

/// A rotation as a unit quaternion.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    /// The rotation of Euler angles in degrees (z first, then x, then y).
    static Quaternion Euler(const Vector3& degrees);
    static Quaternion AxisAngle(const Vector3& axis, float degrees);
    /// Euler angles in degrees, each in [0, 360).
    Vector3 EulerAngles() const;

    Quaternion operator*(const Quaternion& o) const;
    Vector3 operator*(const Vector3& v) const;
};

/// A rectangle: position of its top-left corner and its size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// A colour with components in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace quorvel::engine
