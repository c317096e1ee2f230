// A 2D vector of 32-bit integers for game data (grid positions). Its
// arithmetic wraps as 32-bit two's complement; JSON form {"x": x, "y": y}.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "quorvel/engine/core/Math.h"

namespace quorvel {

struct Vector2i {
    int32_t x = 0;
    int32_t y = 0;

    static const Vector2i zero, one, up, down, left, right;

    constexpr Vector2i() = default;
    constexpr Vector2i(int32_t x, int32_t y) : x(x), y(y) {}

    void Set(int32_t newX, int32_t newY) {
        x = newX;
        y = newY;
    }
    int32_t X() const { return x; }
    int32_t Y() const { return y; }
    void X(int32_t v) { x = v; }
    void Y(int32_t v) { y = v; }

    /// 0 is x, 1 is y; any other index throws std::out_of_range
    /// "Invalid Vector2i index addressed: N!".
    int32_t operator[](int index) const;
    int32_t& operator[](int index);

    float magnitude() const;
    int32_t sqrMagnitude() const;

    static float Distance(Vector2i a, Vector2i b);
    static Vector2i Min(Vector2i lhs, Vector2i rhs);
    static Vector2i Max(Vector2i lhs, Vector2i rhs);
    static Vector2i Scale(Vector2i a, Vector2i b);
    void Scale(Vector2i scale);
    /// Each component into [min, max]; when min exceeds max the result is max.
    void Clamp(Vector2i min, Vector2i max);

    operator engine::Vector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }
    explicit operator engine::Vector3Int() const { return {x, y, 0}; }

    static Vector2i FloorToInt(engine::Vector2 v);
    static Vector2i CeilToInt(engine::Vector2 v);
    /// Nearest integers; halves go to the even neighbour.
    static Vector2i RoundToInt(engine::Vector2 v);

    friend Vector2i operator+(Vector2i a, Vector2i b);
    friend Vector2i operator-(Vector2i a, Vector2i b);
    friend Vector2i operator*(Vector2i a, Vector2i b);
    friend Vector2i operator*(Vector2i a, int32_t d);
    friend bool operator==(Vector2i a, Vector2i b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(Vector2i a, Vector2i b) { return !(a == b); }

    bool Equals(Vector2i other) const { return *this == other; }
    /// Anything that is not a Vector2i is never equal.
    template <typename Other>
    bool Equals(const Other&) const {
        return false;
    }
    int32_t GetHashCode() const;
    /// "(x, y)" in plain decimal.
    std::string ToString() const;
};

template <typename BasicJsonType>
void to_json(BasicJsonType& j, const Vector2i& v) {
    j = BasicJsonType{{"x", v.x}, {"y", v.y}};
}
template <typename BasicJsonType>
void from_json(const BasicJsonType& j, Vector2i& v) {
    if (auto it = j.find("x"); it != j.end() && it->is_number_integer()) v.x = it->template get<int32_t>();
    if (auto it = j.find("y"); it != j.end() && it->is_number_integer()) v.y = it->template get<int32_t>();
}

}  // namespace quorvel
