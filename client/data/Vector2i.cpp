// Vector2i arithmetic. Sums and products go through unsigned 32-bit values
// so that overflow wraps as two's complement instead of being undefined.
#include "quorvel/client/data/Vector2i.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvel {

namespace {

// Brings an unsigned result back to signed: 2147483647 + 1 is 2147483648 unsigned and comes back
// as -2147483648.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// The low 32 bits of a product are the same for signed and unsigned factors, so -3 * 5 still gives
// -15, while 65536 * 65536 wraps to 0.
int32_t Mul(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// A float outside the 32-bit range (or NaN) becomes INT32_MIN, as the
// processor's own conversion gives, instead of undefined behaviour.
int32_t ToInt(double v) {
    // The test is negated so that NaN, which fails every comparison, takes this branch too. The
    // upper bound is exclusive because 2147483648 itself doesn't fit.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double RoundHalfEven(double v) {
    double r = std::round(v);
    // std::round sends halves away from zero, so exact halves are redone through v / 2: 2.5 gives
    // 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

// Returns the exception instead of throwing it, so the throw stays visible in both index
// operators.
std::out_of_range BadIndex(int index) {
    std::string message = "Invalid Vector2i index addressed: ";
    message += std::to_string(index);
    message += '!';
    return std::out_of_range(message);
}

}  // namespace

const Vector2i Vector2i::zero{0, 0};
const Vector2i Vector2i::one{1, 1};
const Vector2i Vector2i::up{0, 1};
const Vector2i Vector2i::down{0, -1};
const Vector2i Vector2i::left{-1, 0};
const Vector2i Vector2i::right{1, 0};

int32_t Vector2i::operator[](int index) const {
    if (index == 0) return x;
    if (index == 1) return y;
    throw BadIndex(index);
}

// Gives a reference into the vector, so v[1] = 5 changes y.
int32_t& Vector2i::operator[](int index) {
    if (index == 0) return x;
    if (index == 1) return y;
    throw BadIndex(index);
}

int32_t Vector2i::sqrMagnitude() const { return Add(Mul(x, x), Mul(y, y)); }

float Vector2i::magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }

float Vector2i::Distance(Vector2i a, Vector2i b) {
    // The difference wraps in 32 bits, but squaring happens in double: a gap of 50000 squares to
    // 2500000000 without wrapping, and the distance is 50000.
    const double dx = static_cast<float>(Sub(a.x, b.x));
    const double dy = static_cast<float>(Sub(a.y, b.y));
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
Vector2i Vector2i::Min(Vector2i l, Vector2i r) { return {std::min(l.x, r.x), std::min(l.y, r.y)}; }
Vector2i Vector2i::Max(Vector2i l, Vector2i r) { return {std::max(l.x, r.x), std::max(l.y, r.y)}; }
Vector2i Vector2i::Scale(Vector2i a, Vector2i b) { return {Mul(a.x, b.x), Mul(a.y, b.y)}; }

void Vector2i::Scale(Vector2i s) {
    x = Mul(x, s.x);
    y = Mul(y, s.y);
}

// The upper bound is applied last and wins when the bounds cross: lo 5 and hi 3 give 3.
void Vector2i::Clamp(Vector2i lo, Vector2i hi) {
    x = std::min(hi.x, std::max(lo.x, x));
    y = std::min(hi.y, std::max(lo.y, y));
}

Vector2i Vector2i::FloorToInt(engine::Vector2 v) { return {ToInt(std::floor(v.x)), ToInt(std::floor(v.y))}; }
Vector2i Vector2i::CeilToInt(engine::Vector2 v) { return {ToInt(std::ceil(v.x)), ToInt(std::ceil(v.y))}; }
// Halves go to the even neighbour: (2.5, 3.5) becomes (2, 4).
Vector2i Vector2i::RoundToInt(engine::Vector2 v) { return {ToInt(RoundHalfEven(v.x)), ToInt(RoundHalfEven(v.y))}; }

Vector2i operator+(Vector2i a, Vector2i b) { return {Add(a.x, b.x), Add(a.y, b.y)}; }
Vector2i operator-(Vector2i a, Vector2i b) { return {Sub(a.x, b.x), Sub(a.y, b.y)}; }
Vector2i operator*(Vector2i a, Vector2i b) { return {Mul(a.x, b.x), Mul(a.y, b.y)}; }
Vector2i operator*(Vector2i a, int32_t d) { return {Mul(a.x, d), Mul(a.y, d)}; }

int32_t Vector2i::GetHashCode() const {
    // The shift is done unsigned so that a negative y is well defined. Different vectors can share
    // a hash: (1, 2) gives 1 ^ 8 = 9, as does (9, 0).
    return Wrap(static_cast<uint32_t>(x) ^ (static_cast<uint32_t>(y) << 2));
}

std::string Vector2i::ToString() const {
    // Appended piece by piece: g++ 12 warns wrongly about "(" + std::string.
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
}

}  // namespace quorvel
