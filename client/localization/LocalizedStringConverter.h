// The JSON form of LocalizedString, which the serialiser uses for every one:
// writing emits the looked-up text, reading takes the string as a key.
#pragma once

#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "quorvel/client/localization/LocalizedString.h"

namespace quorvel::localization {

class LocalizedStringConverter {
public:
    /// The text in the current table as a JSON string (null for a string without a key).
    template <typename BasicJsonType>
    static void WriteJson(BasicJsonType& writer, const LocalizedString& value) {
        if (value.Key())
            writer = value.Value();
        else
            writer = nullptr;
    }
    /// A new LocalizedString keyed by the JSON string; anything else gives one without a key.
    template <typename BasicJsonType>
    static LocalizedString ReadJson(const BasicJsonType& reader) {
        if (!reader.is_string()) return LocalizedString();
        return LocalizedString(reader.template get<std::string>());
    }
    static bool CanConvert(const std::type_info&) { return true; }
};

}  // namespace quorvel::localization

namespace nlohmann {

template <>
struct adl_serializer<quorvel::localization::LocalizedString> {
    template <typename BasicJsonType>
    static void to_json(BasicJsonType& j, const quorvel::localization::LocalizedString& value) {
        quorvel::localization::LocalizedStringConverter::WriteJson(j, value);
    }
    template <typename BasicJsonType>
    static void from_json(const BasicJsonType& j, quorvel::localization::LocalizedString& value) {
        value = quorvel::localization::LocalizedStringConverter::ReadJson(j);
    }
};

}  // namespace nlohmann
