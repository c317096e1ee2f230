// Demangling a type name down to its last component.
#include "client/data/SimpleTypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace quorvel {

std::string SimpleTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string full = (status == 0 && demangled) ? demangled.get() : type.name();
    // Drop template arguments, then everything up to the last "::".
    if (auto angle = full.find('<'); angle != std::string::npos) full.erase(angle);
    if (auto colon = full.rfind("::"); colon != std::string::npos) full.erase(0, colon + 2);
    return full;
}

}  // namespace quorvel
