// The value types of game data and their JSON forms: Vector2i arithmetic
// and text, the colour converter, the ranges, models and the JSON parse.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "quorvel/client/data/BaseModel.h"
#include "quorvel/client/data/ColorConverter.h"
#include "quorvel/client/data/JSON.h"
#include "quorvel/client/data/QuorvelRange.h"
#include "quorvel/client/data/QuorvelRangef.h"
#include "quorvel/client/data/Vector2i.h"
#include "quorvel/engine/core/Random.h"

using namespace quorvel;

namespace {

// Index 0 is x and index 1 is y, and the indexer hands out a reference, so writing v[1] changes y
// itself. The loop tries the nearest index past each end, 2 and -1, and pins the whole message
// text, not just the exception type.
TEST(Vector2iTest, IndexerAndItsErrorMessage) {
    Vector2i v(3, -1);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], -1);
    v[1] = 8;
    EXPECT_EQ(v.y, 8);
    for (int bad : {2, -1}) {
        // ADD_FAILURE records an index that did not throw but lets the loop go on, so -1 is still
        // tried when 2 was wrongly accepted.
        try {
            (void)v[bad];
            ADD_FAILURE() << "index " << bad << " was accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid Vector2i index addressed: " + std::to_string(bad) + "!");
        }
    }
}

TEST(Vector2iTest, MeasuresTextAndHash) {
    Vector2i v(3, 4);
    EXPECT_FLOAT_EQ(v.magnitude(), 5.0f);
    EXPECT_EQ(v.sqrMagnitude(), 25);
    EXPECT_EQ(v.ToString(), "(3, 4)");
    EXPECT_EQ(Vector2i(3, -1).ToString(), "(3, -1)");
    // The hash is x ^ (y << 2), here 3 ^ 16 = 19. In the next case -1 shifted by two gives -4, and
    // x = 0 leaves it unchanged.
    EXPECT_EQ(v.GetHashCode(), 3 ^ (4 << 2));
    EXPECT_EQ(Vector2i(0, -1).GetHashCode(), -4);
    EXPECT_FLOAT_EQ(Vector2i::Distance({0, 0}, {3, 4}), 5.0f);
    // dx is formed in 32 bits and then squared as a double, so it does not overflow.
    EXPECT_FLOAT_EQ(Vector2i::Distance({100000, 0}, {0, 0}), 100000.0f);
}

// Signed overflow is undefined in C++, so these cases hold only if the operators wrap on purpose.
// 65536 * 65536 is 2^32, whose low 32 bits are 0, and INT_MAX * 2 is 2^32 - 2, which reads as -2.
TEST(Vector2iTest, ArithmeticWrapsAs32Bit) {
    Vector2i big(INT_MAX, INT_MIN);
    EXPECT_EQ(big + Vector2i::one, Vector2i(INT_MIN, INT_MIN + 1));
    EXPECT_EQ(Vector2i(INT_MIN, 0) - Vector2i::one, Vector2i(INT_MAX, -1));
    EXPECT_EQ(Vector2i(65536, 3) * Vector2i(65536, 2), Vector2i(0, 6));
    EXPECT_EQ(Vector2i(INT_MAX, 2) * 2, Vector2i(-2, 4));
    // 46341² overflows 32 bits: the sum wraps negative, and its root is NaN.
    Vector2i wide(46341, 0);
    // 46341 is the smallest integer whose square passes INT_MAX: 2147488281 against 2147483647.
    // Read as a signed 32-bit number it is -2147479015.
    EXPECT_EQ(wide.sqrMagnitude(), static_cast<int32_t>(2147488281u));
    EXPECT_TRUE(std::isnan(wide.magnitude()));
}

TEST(Vector2iTest, ComponentWiseOperations) {
    EXPECT_EQ(Vector2i::Min({1, 5}, {3, 2}), Vector2i(1, 2));
    EXPECT_EQ(Vector2i::Max({1, 5}, {3, 2}), Vector2i(3, 5));
    EXPECT_EQ(Vector2i::Scale({2, 3}, {4, -1}), Vector2i(8, -3));
    Vector2i s(2, 3);
    s.Scale({5, 5});
    EXPECT_EQ(s, Vector2i(10, 15));

    struct ClampCase {
        Vector2i v, min, max, want;
    };
    // The first case has min above max and fixes the order of the two steps: the lower bound
    // raises 3 to 5, then the upper bound cuts it to 1. With the steps swapped the result would be
    // 5.
    for (auto c : {ClampCase{{3, 9}, {5, 5}, {1, 1}, {1, 1}}, ClampCase{{3, 9}, {0, 0}, {5, 5}, {3, 5}},
                   ClampCase{{-3, 2}, {0, 0}, {5, 5}, {0, 2}}}) {
        c.v.Clamp(c.min, c.max);
        EXPECT_EQ(c.v, c.want) << c.want.ToString();
    }
    EXPECT_TRUE(Vector2i(1, 2) != Vector2i(1, 3));
    EXPECT_TRUE(Vector2i(1, 2).Equals(Vector2i(1, 2)));
    // Equals looks at the type as well: a string holding the same text as ToString() is not equal.
    EXPECT_FALSE(Vector2i(1, 2).Equals(std::string("(1, 2)")));
    EXPECT_EQ(Vector2i::down, Vector2i(0, -1));
    EXPECT_EQ(Vector2i::left, Vector2i(-1, 0));
}

TEST(Vector2iTest, ConversionsAndRounding) {
    quorvel::engine::Vector2 f = Vector2i(3, -4);
    EXPECT_EQ(f, (quorvel::engine::Vector2{3.0f, -4.0f}));
    EXPECT_EQ(static_cast<quorvel::engine::Vector3Int>(Vector2i(3, -4)), (quorvel::engine::Vector3Int{3, -4, 0}));

    struct RoundCase {
        float in;
        int floor, ceil, round;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2. The
    // negative inputs also tell floor from plain truncation, which would turn -2.5 into -2 instead
    // of -3.
    for (auto c : {RoundCase{2.5f, 2, 3, 2}, RoundCase{3.5f, 3, 4, 4}, RoundCase{-2.5f, -3, -2, -2},
                   RoundCase{-0.5f, -1, 0, 0}, RoundCase{1.4f, 1, 2, 1}, RoundCase{1.6f, 1, 2, 2}}) {
        quorvel::engine::Vector2 v{c.in, c.in};
        EXPECT_EQ(Vector2i::FloorToInt(v), Vector2i(c.floor, c.floor)) << c.in;
        EXPECT_EQ(Vector2i::CeilToInt(v), Vector2i(c.ceil, c.ceil)) << c.in;
        EXPECT_EQ(Vector2i::RoundToInt(v), Vector2i(c.round, c.round)) << c.in;
    }
    // Out of range gives INT_MIN instead of undefined behaviour.
    EXPECT_EQ(Vector2i::FloorToInt({1e20f, -1e20f}), Vector2i(INT_MIN, INT_MIN));
}

// The ordered JSON type keeps the order of insertion, so this pins x before y. On reading, a
// member such as magnitude is ignored.
TEST(Vector2iTest, JsonHasOnlyTheComponents) {
    EXPECT_EQ(nlohmann::ordered_json(Vector2i(3, -1)).dump(), R"({"x":3,"y":-1})");
    auto v = nlohmann::json::parse(R"({"x":7,"y":8,"magnitude":1})").get<Vector2i>();
    EXPECT_EQ(v, Vector2i(7, 8));
}

// Channels are clamped to 0..1 and rounded: 0.5 * 255 = 127.5 becomes 128, or 80 in hex. Alpha is
// not written, so the 0.2 put in comes back as 1, and green comes back as 128 / 255, about 0.502.
TEST(ColorConverterTest, WritesSixHexDigitsAndReadsHtmlColours) {
    EXPECT_EQ(ColorConverter::ToByte(0.5f), 128);
    EXPECT_EQ(ColorConverter::ToByte(1.2f), 255);
    EXPECT_EQ(ColorConverter::ToByte(-1.0f), 0);

    nlohmann::json out;
    ColorConverter::WriteJson(out, quorvel::engine::Color{1, 0.5f, 0, 0.2f});
    EXPECT_EQ(out, "#FF8000");
    quorvel::engine::Color back = ColorConverter::ReadJson(out);
    EXPECT_FLOAT_EQ(back.r, 1);
    EXPECT_NEAR(back.g, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(back.b, 0);
    EXPECT_FLOAT_EQ(back.a, 1);

    struct Case {
        nlohmann::json in;
        quorvel::engine::Color want;
    };
    const quorvel::engine::Color white{1, 1, 1, 1};
    // Three and four digit forms double each digit, so the alpha 8 in #0F08 means 0x88. Names
    // match in either case. A wrong digit count, a non-hex digit, an unknown name, null or a
    // number gives white instead of an exception.
    for (const auto& c : {Case{"#F00", {1, 0, 0, 1}}, Case{"#0F08", {0, 1, 0, 0x88 / 255.0f}},
                          Case{"#00000080", {0, 0, 0, 128 / 255.0f}}, Case{"red", {1, 0, 0, 1}},
                          Case{"Blue", {0, 0, 1, 1}}, Case{"no colour", white}, Case{"#12345", white},
                          Case{"#GG0000", white}, Case{"", white}, Case{nullptr, white}, Case{5, white}}) {
        quorvel::engine::Color got = ColorConverter::ReadJson(c.in);
        EXPECT_NEAR(got.r, c.want.r, 1e-6) << c.in.dump();
        EXPECT_NEAR(got.g, c.want.g, 1e-6) << c.in.dump();
        EXPECT_NEAR(got.b, c.want.b, 1e-6) << c.in.dump();
        EXPECT_NEAR(got.a, c.want.a, 1e-6) << c.in.dump();
    }
}

// The fixed seed makes the draws repeatable. In 200 draws from two values, missing one of them is
// practically impossible, so the sets show that both ends can come up.
TEST(RangeTest, DrawsIncludeBothEnds) {
    quorvel::engine::Random::InitState(7);
    QuorvelRange fixed{3, 3};
    for (int i = 0; i < 50; ++i) EXPECT_EQ(fixed.GetRandom(), 3);
    std::set<int> seen;
    QuorvelRange two{1, 2};
    for (int i = 0; i < 200; ++i) seen.insert(two.GetRandom());
    EXPECT_EQ(seen, (std::set<int>{1, 2}));
    // An exclusive upper bound formed as max + 1 would overflow here, so the draw has to cope with
    // max = INT_MAX.
    QuorvelRange top{INT_MAX - 1, INT_MAX};
    std::set<int> topSeen;
    for (int i = 0; i < 200; ++i) topSeen.insert(top.GetRandom());
    EXPECT_EQ(topSeen, (std::set<int>{INT_MAX - 1, INT_MAX}));

    QuorvelRangef f{0.5f, 0.75f};
    for (int i = 0; i < 200; ++i) {
        float v = f.GetRandom();
        EXPECT_GE(v, 0.5f);
        EXPECT_LE(v, 0.75f);
    }
    EXPECT_EQ(nlohmann::ordered_json(QuorvelRange{1, 4}).dump(), R"({"min":1,"max":4})");
    EXPECT_EQ(nlohmann::json::parse(R"({"min":-2,"max":9})").get<QuorvelRange>(), (QuorvelRange{-2, 9}));
    // A fractional end is cut; one that no 32-bit integer holds keeps the old end (found by fuzzing).
    QuorvelRange read{5, 6};
    // 1e300 fits no 32-bit integer, so min stays 5, while 2.9 is cut to 2. The result has min
    // above max: reading neither swaps nor rejects such a range.
    nlohmann::json::parse(R"({"min":1e300,"max":2.9})").get_to(read);
    EXPECT_EQ(read, (QuorvelRange{5, 2}));
    // This reads into the result of the step before, so the 2 kept for max comes from there. -3.5
    // is cut towards zero to -3, not floored to -4.
    nlohmann::json::parse(R"({"min":-3.5,"max":-1e19})").get_to(read);
    EXPECT_EQ(read, (QuorvelRange{-3, 2}));
}

// Member names are case-sensitive: of the two spellings only quorvelId is read, and the same
// spelling is written back. A model that was never read has an empty id.
TEST(BaseModelTest, IdentityComesFromJson) {
    BaseModel fresh;
    EXPECT_EQ(fresh.QuorvelId(), "");
    BaseModel m;
    from_json(nlohmann::json::parse(R"({"quorvelId":"134","QuorvelId":"x"})"), m);
    EXPECT_EQ(m.QuorvelId(), "134");
    nlohmann::json out;
    to_json(out, m);
    EXPECT_EQ(out.dump(), R"({"quorvelId":"134"})");
}

// Malformed text throws nothing; it comes back as a discarded value, so a caller has to test
// is_discarded() before using the result.
TEST(JsonParseTest, GivesTheDocumentRootOrADiscardedValue) {
    auto root = JSON::Parse(R"({"list":[{"a":1}]})");
    EXPECT_EQ(root["list"][0]["a"], 1);
    EXPECT_TRUE(JSON::Parse("{not json").is_discarded());
}

}  // namespace
