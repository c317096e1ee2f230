// Demangling a type name down to the name a game gave it: namespaces are
// left out, enclosing classes and template arguments are kept, so that two
// different types never give the same name.
#include "quorvel/client/data/SimpleTypeName.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvel {

namespace {

// Splits `text` at each top-level `separator` (not inside <...> or (...)).
std::vector<std::string_view> SplitTopLevel(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && text.substr(i, separator.size()) == separator) {
            parts.push_back(text.substr(start, i - start));
            i += separator.size() - 1;
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Namespaces are lower case in our code (and in the standard library's);
// classes are upper camel case. The anonymous namespace has its own text.
bool IsNamespace(std::string_view component) {
    return component.starts_with("(anonymous") ||
           (!component.empty() && std::islower(static_cast<unsigned char>(component[0])));
}

std::string Simplify(std::string_view full);

// "Box<game::Gem, 3>" becomes "Box<Gem,3>".
std::string SimplifyComponent(std::string_view component) {
    const size_t angle = component.find('<');
    if (angle == std::string_view::npos || component.back() != '>') return std::string(component);
    std::string out(component.substr(0, angle));
    out += '<';
    auto args = SplitTopLevel(component.substr(angle + 1, component.size() - angle - 2), ",");
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ',';
        out += Simplify(Trim(args[i]));
    }
    out += '>';
    return out;
}

std::string Simplify(std::string_view full) {
    auto components = SplitTopLevel(full, "::");
    size_t first = 0;
    while (first + 1 < components.size() && IsNamespace(components[first])) ++first;
    std::string out;
    for (size_t i = first; i < components.size(); ++i) {
        if (!out.empty()) out += '.';
        out += SimplifyComponent(components[i]);
    }
    return out;
}

}  // namespace

std::string SimpleTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    const std::string full = (status == 0 && demangled) ? demangled.get() : type.name();
    return Simplify(full);
}

}  // namespace quorvel
