// The simple name of a type, without namespace or template arguments
// ("HeroData" for game::HeroData): the storage's preferences keys and
// dictionary names are made from it. A type may name itself with TYPE_NAME.
#pragma once

#include <string>
#include <typeinfo>

namespace quorvel {

/// The simple name of a demangled type name.
std::string SimpleTypeName(const std::type_info& type);

template <typename T>
std::string SimpleTypeName() {
    if constexpr (requires { T::TYPE_NAME; }) {
        return std::string(T::TYPE_NAME);
    } else {
        return SimpleTypeName(typeid(T));
    }
}

}  // namespace quorvel
