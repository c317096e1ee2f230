// The simple name of a type, without its namespaces ("HeroData" for
// game::HeroData): the storage's preferences keys and dictionary names are
// made from it. Enclosing classes and template arguments stay, so different
// types never share a name ("Outer.HeroData", "Box<Gem>"); namespaces are
// told from classes by their lower-case names. A type may name itself with
// TYPE_NAME.
#pragma once

#include <string>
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

}  // namespace quorvel
