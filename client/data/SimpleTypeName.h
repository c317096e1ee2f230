// The simple name of a type, without namespaces or enclosing classes and
// without template arguments ("HeroData" for Game::HeroData): the storage's
// preferences keys and dictionary names are made from it. Two different
// types of one program may thus have one simple name (nested classes of one
// name, instances of one template); the storage claims a name for the first
// type that uses it and refuses the others with a clear error instead of
// letting them share stored data. A type may name itself with TYPE_NAME.
#pragma once

#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace quorvel {

/// The simple name of a type (see above).
std::string SimpleTypeName(const std::type_info& type);

template <typename T>
std::string SimpleTypeName() {
    if constexpr (requires { T::TYPE_NAME; }) {
        return std::string(T::TYPE_NAME);
    } else {
        return SimpleTypeName(typeid(T));
    }
}

/// Claims `name` for `type` for the rest of the process: true when the name
/// is free or already this type's; false (with an error log naming both
/// types) when another type holds it.
bool ClaimTypeName(const std::string& name, std::type_index type, const std::type_info& info);

/// The simple name of `T` for stored keys and dictionary names, or none when
/// another type of the program claimed that name first.
template <typename T>
std::optional<std::string> StoredTypeName() {
    std::string name = SimpleTypeName<T>();
    if (!ClaimTypeName(name, std::type_index(typeid(T)), typeid(T))) return std::nullopt;
    return name;
}

}  // namespace quorvel
