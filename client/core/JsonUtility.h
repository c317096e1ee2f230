// The one way records of the client are read from JSON: members matched to
// fields by exact name, members without a field skipped, fields without a
// member (or with a member of another JSON type) left at their defaults.
//
// A record takes part by having `void FromJson(const quorvel::Json&)` that
// calls JsonUtility::Read for each of its fields. Enumerations travel as
// numbers. Parsing text is the only step that can fail; it is caught at the
// boundary where text enters, never inside a frame's callback chain.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {

using Json = nlohmann::json;
/// JSON the client writes keeps member order.
using OrderedJson = nlohmann::ordered_json;

template <typename T>
concept JsonRecord = requires(T& t, const Json& j) { t.FromJson(j); };

class JsonUtility {
public:
    /// The parsed text; none when it is not valid JSON (never throws).
    static std::optional<Json> Parse(std::string_view text);

    /// Reads member `name` of `object` into `field` when it is there with a
    /// fitting type; otherwise `field` keeps its value.
    template <typename T>
    static void Read(const Json& object, std::string_view name, T& field) {
        if (!object.is_object()) return;
        auto it = object.find(name);
        if (it == object.end()) return;
        ReadValue(*it, field);
    }

    /// Reads one JSON value into `field` by the same rules.
    template <typename T>
    static void ReadValue(const Json& v, T& field) {
        if constexpr (std::is_same_v<T, bool>) {
            if (v.is_boolean()) field = v.get<bool>();
        } else if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            if (v.is_number_integer() && Fits<U>(v)) field = static_cast<T>(static_cast<U>(v.get<int64_t>()));
        } else if constexpr (std::is_integral_v<T>) {
            if (v.is_number_integer() && Fits<T>(v)) field = static_cast<T>(v.get<int64_t>());
        } else if constexpr (std::is_floating_point_v<T>) {
            if (v.is_number()) field = v.get<T>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (v.is_string()) field = v.get_ref<const std::string&>();
        } else if constexpr (std::is_same_v<T, Json>) {
            field = v;
        } else if constexpr (IsOptional<T>::value) {
            if (v.is_null()) return;
            typename T::value_type inner{};
            if (field) inner = *field;
            ReadValue(v, inner);
            field = std::move(inner);
        } else if constexpr (IsVector<T>::value) {
            if (!v.is_array()) return;
            T out;
            out.reserve(v.size());
            // Each element is read in place: records are read straight into the list.
            for (const auto& e : v) ReadValue(e, out.emplace_back());
            field = std::move(out);
        } else {
            static_assert(JsonRecord<T>, "a record read from JSON needs FromJson(const Json&)");
            if (v.is_object()) field.FromJson(v);
        }
    }

    /// A record read from a parsed value.
    template <typename T>
    static T FromJson(const Json& v) {
        T out{};
        ReadValue(v, out);
        return out;
    }

    /// A record read from text; none when the text is not valid JSON.
    template <typename T>
    static std::optional<T> FromJsonText(std::string_view text) {
        auto parsed = Parse(text);
        if (!parsed) return std::nullopt;
        return FromJson<T>(*parsed);
    }

    /// A record read from text that must be JSON: throws std::runtime_error
    /// "<whose> are not valid JSON" when it is not. For the page's message
    /// arguments, whose handler logs the error and drops the message.
    template <typename T>
    static T FromJsonTextOrThrow(std::string_view text, std::string_view whose) {
        auto parsed = Parse(text);
        if (!parsed) throw std::runtime_error(std::string(whose) + " are not valid JSON");
        return FromJson<T>(*parsed);
    }

private:
    template <typename T>
    struct IsOptional : std::false_type {};
    template <typename T>
    struct IsOptional<std::optional<T>> : std::true_type {};
    template <typename T>
    struct IsVector : std::false_type {};
    template <typename T, typename A>
    struct IsVector<std::vector<T, A>> : std::true_type {};

    template <typename T>
    static bool Fits(const Json& v) {
        if (v.is_number_unsigned()) {
            return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
        }
        int64_t n = v.get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            return n >= 0 && static_cast<uint64_t>(n) <= std::numeric_limits<T>::max();
        } else {
            return n >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                   n <= static_cast<int64_t>(std::numeric_limits<T>::max());
        }
    }
};

}  // namespace quorvel
