// The JSON form of SmartList<T>: a plain array of its elements. The
// serialiser uses it for every SmartList; the notification list is never
// part of the JSON.
#pragma once

#include <memory>
#include <typeinfo>

#include "quorvel/client/data/SmartList.h"

namespace quorvel {

template <typename T>
class SmartListConverter {
public:
    /// `value` must be a SmartList<T>; anything else throws std::bad_cast.
    template <typename BasicJsonType>
    static void WriteJson(BasicJsonType& writer, const BaseData& value) {
        dynamic_cast<const SmartList<T>&>(value).WriteToJson(writer);
    }
    /// A new list built on the elements read (so element subscriptions are
    /// made); null reads as an empty list.
    template <typename BasicJsonType>
    static SmartList<T> ReadJson(const BasicJsonType& reader) {
        auto list = std::make_shared<typename SmartList<T>::List>();
        if (!reader.is_null()) *list = reader.template get<typename SmartList<T>::List>();
        return SmartList<T>(std::move(list));
    }
    static bool CanConvert(const std::type_info&) { return true; }
};

}  // namespace quorvel

namespace nlohmann {

template <typename T>
struct adl_serializer<quorvel::SmartList<T>> {
    template <typename BasicJsonType>
    static void to_json(BasicJsonType& j, const quorvel::SmartList<T>& value) {
        quorvel::SmartListConverter<T>::WriteJson(j, value);
    }
    template <typename BasicJsonType>
    static void from_json(const BasicJsonType& j, quorvel::SmartList<T>& value) {
        value = quorvel::SmartListConverter<T>::ReadJson(j);
    }
};

}  // namespace nlohmann
