// Type inference over the list entries of a dictionary: a member keeps the
// narrowest C++ type that holds every value seen for its key.
#include "server/content/ClassGenerator.h"

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace devserver {
namespace {

using json = nlohmann::ordered_json;

// Words that Identifier may not return as they are. The set is built on the first call and shared
// afterwards.
const std::set<std::string>& Keywords() {
    static const std::set<std::string> words = {
        "alignas",  "alignof",  "and",      "asm",    "auto",      "bool",      "break",
        "case",     "catch",    "char",     "class",  "const",     "constexpr", "continue",
        "default",  "delete",   "do",       "double", "else",      "enum",      "explicit",
        "export",   "extern",   "false",    "float",  "for",       "friend",    "goto",
        "if",       "inline",   "int",      "long",   "namespace", "new",       "noexcept",
        "not",      "nullptr",  "operator", "or",     "private",   "protected", "public",
        "register", "return",   "short",    "signed", "sizeof",    "static",    "struct",
        "switch",   "template", "this",     "throw",  "true",      "try",       "typedef",
        "typename", "union",    "unsigned", "using",  "virtual",   "void",      "volatile",
        "while"};
    return words;
}

// `text` made safe for a one-line comment.
std::string Escape(const std::string& text) {
    std::string out;
    // A line break would end the // comment and leave the rest of the text standing as code in the
    // generated header.
    for (char c : text)
        out += c == '\n' || c == '\r' ? ' ' : c;
    return out;
}

// `text` as a C++ string literal.
std::string CppString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20; they are copied
    // unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            const char* hex = "0123456789abcdef";
            // Byte 0x0a gives hex[0] and hex[10], so \x0a. A \x escape swallows every hex digit
            // after it, hence the closed and reopened literal: a line feed followed by b becomes
            // "\x0a""b".
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            out += "\"\"";  // ends the escape before a following hex digit
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A valid identifier as close to `name` as possible.
std::string Identifier(const std::string& name) {
    // Examples: best-score becomes best_score, 2x becomes _2x, class becomes class_ and an empty
    // name becomes _. Callers keep the original text beside the result, since the JSON key must
    // not change.
    std::string out;
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0])))
        out = "_" + out;
    if (Keywords().count(out))
        out += "_";
    return out;
}

// What the values of one key have been so far.
struct Shape {
    bool any = false;                      // no single type fits; fall back to raw JSON
    std::string kind;                      // "", bool, int, int64, double, string, array, object
    std::map<std::string, Shape> members;  // for objects, in key order
    // Keys as first met. The map above sorts its keys, so this list is what gives the generated
    // members the order of the data.
    std::vector<std::string> order;
    // A pointer because a Shape cannot hold another Shape by value; null until an array has been
    // seen.
    std::unique_ptr<Shape> element;  // for arrays

    Shape() = default;
    // Written out because unique_ptr cannot be copied. The element is cloned, so the two shapes
    // share nothing.
    Shape(const Shape& o)
        : any(o.any),
          kind(o.kind),
          members(o.members),
          order(o.order),
          element(o.element ? std::make_unique<Shape>(*o.element) : nullptr) {}
};

// Declared ahead because ObserveObject and Observe call each other for nested data.
void Observe(Shape& shape, const json& value);

// Merges one object into the shape. Keys add up over all the objects seen, so a key that only one
// entry has still becomes a member.
void ObserveObject(Shape& shape, const json& value) {
    for (auto it = value.begin(); it != value.end(); ++it) {
        // Has to come before the operator[] below, which creates the member and would make each
        // key look known.
        if (!shape.members.count(it.key()))
            shape.order.push_back(it.key());
        Observe(shape.members[it.key()], it.value());
    }
}

std::string KindOf(const json& value) {
    if (value.is_boolean())
        return "bool";
    // Stands before the is_number test, which is true for integers as well.
    if (value.is_number_integer()) {
        // Unsigned values are read as such, since a large one would turn negative as int64_t. A
        // double is exact enough near the 32-bit limits: 2147483647 is int and 2147483648 is
        // int64.
        const auto v = value.is_number_unsigned() ? static_cast<double>(value.get<uint64_t>())
                                                  : static_cast<double>(value.get<int64_t>());
        return v >= -2147483648.0 && v <= 2147483647.0 ? "int" : "int64";
    }
    if (value.is_number())
        return "double";
    if (value.is_string())
        return "string";
    if (value.is_array())
        return "array";
    if (value.is_object())
        return "object";
    return "";  // null tells nothing about the type
}

// The narrowest kind that covers both. An empty kind changes nothing, int with int64 gives int64,
// and int with double gives double. Unlike kinds, such as bool with int, give "any".
std::string Join(const std::string& a, const std::string& b) {
    if (a.empty() || a == b)
        return b;
    if (b.empty())
        return a;
    auto numeric = [](const std::string& k) { return k == "int" || k == "int64" || k == "double"; };
    if (numeric(a) && numeric(b))
        return a == "double" || b == "double" ? "double" : "int64";
    return "any";
}

void Observe(Shape& shape, const json& value) {
    // "any" is final: once two values have clashed, later ones are not looked at.
    if (shape.any)
        return;
    // Joined before going deeper, so an object that follows a string under the same key adds no
    // members.
    const std::string kind = Join(shape.kind, KindOf(value));
    if (kind == "any") {
        shape.any = true;
        return;
    }
    shape.kind = kind;
    if (value.is_object())
        ObserveObject(shape, value);
    if (value.is_array()) {
        if (!shape.element)
            shape.element = std::make_unique<Shape>();
        // All elements, from every array seen for this key, share one shape: [1] and [2.5]
        // together give double. An empty array leaves the element's kind empty, and its type then
        // falls back to raw JSON.
        for (const json& e : value)
            Observe(*shape.element, e);
    }
}

// Collects finished structs in m_out. TypeOf and WriteStruct call each other, so one WriteStruct
// call for a dictionary also writes the structs nested in it.
class Writer {
public:
    // The C++ type of `shape`; nested objects become structs named
    // after their path, written before the struct that uses them.
    std::string TypeOf(const Shape& shape, const std::string& path) {
        // Tested first because kind still holds what was seen before the clash.
        if (shape.any)
            return "nlohmann::json";
        if (shape.kind == "bool")
            return "bool";
        if (shape.kind == "int")
            return "int32_t";
        if (shape.kind == "int64")
            return "int64_t";
        if (shape.kind == "double")
            return "double";
        if (shape.kind == "string")
            return "std::string";
        // An array of objects under key rows in struct Levels has the type
        // std::vector<Levels_rowsItem>.
        if (shape.kind == "array")
            return "std::vector<" +
                   (shape.element ? TypeOf(*shape.element, path + "Item") : "nlohmann::json") + ">";
        if (shape.kind == "object") {
            // Asking for the type also writes the struct, so a second call for the same object
            // would define it twice.
            WriteStruct(shape, path, false);
            return path;
        }
        // Reached when the key held nothing but null, which leaves kind empty.
        return "nlohmann::json";
    }

    // A struct with a member per key, and the from_json/to_json pair that
    // the client's JSON reading finds by argument-dependent lookup.
    void WriteStruct(const Shape& shape, const std::string& name, bool model,
                     const std::string& dictionary = {}) {
        // The three parts are kept aside while the loop runs, because TypeOf may write nested
        // structs to m_out. Written directly, those would land in the middle of this one.
        std::ostringstream members, reads, writes;
        for (const std::string& key : shape.order) {
            if (model && key == "quorvelId")
                continue;  // inherited from BaseModel
            const Shape& member = shape.members.at(key);
            const std::string id = Identifier(key);
            // Called once per member and kept, since the call can write a struct. The path joins
            // names with an underscore, as in Levels_size for key size of Levels.
            const std::string type = TypeOf(member, name + "_" + id);
            members << "    " << type << " " << id << Default(type) << ";";
            if (id != key)
                members << "  // JSON key " << CppString(key);
            members << "\n";
            // A key that is absent or null leaves the member at its default, so entries need not
            // have every key.
            reads << "    if (auto it = j.find(" << CppString(key)
                  << "); it != j.end() && !it->is_null())\n"
                  << (type == "nlohmann::json" ? "        m." + id + " = *it;\n"
                                               : "        it->get_to(m." + id + ");\n");
            // Writing uses the original key and not the identifier, so data read and written again
            // keeps its names.
            writes << "    j[" << CppString(key) << "] = m." << id << ";\n";
        }
        m_out << "struct " << name << (model ? " : public BaseModel" : "") << " {\n";
        if (model)
            m_out << "    static constexpr const char* TYPE_NAME = " << CppString(dictionary)
                  << ";\n";
        m_out << members.str() << "};\n\n";
        m_out << "template <typename BasicJsonType>\n"
              << "void from_json(const BasicJsonType& j, " << name << "& m) {\n"
              << (model ? "    from_json(j, static_cast<BaseModel&>(m));\n" : "") << reads.str()
              << "}\n\n";
        // Assigning to a key turns a null j into an object. A nested struct without keys makes no
        // such assignment, so it sets an empty object itself.
        m_out << "template <typename BasicJsonType>\n"
              << "void to_json(BasicJsonType& j, const " << name << "& m) {\n"
              << (model ? "    to_json(j, static_cast<const BaseModel&>(m));\n" : "")
              << (shape.order.empty() && !model ? "    j = BasicJsonType::object();\n" : "")
              << writes.str() << "}\n\n";
    }

    std::string Text() const { return m_out.str(); }

private:
    // Plain types would start with no definite value, and the reader may skip them. Strings,
    // vectors, JSON values and structs initialise themselves.
    static std::string Default(const std::string& type) {
        if (type == "bool")
            return " = false";
        if (type == "int32_t" || type == "int64_t" || type == "double")
            return " = 0";
        return "";
    }

    std::ostringstream m_out;
};

}  // namespace

std::string ClassGenerator::Generate(
    const std::string& gameId, const std::vector<std::pair<std::string, json>>& dictionaries) {
    Writer writer;
    std::ostringstream skipped;
    for (const auto& [name, doc] : dictionaries) {
        // A dictionary of another form does not stop the run; it leaves a comment line in the
        // header.
        if (!doc.is_object() || !doc.contains("list") || !doc["list"].is_array()) {
            skipped << "// " << Identifier(name) << ": not a list of models, skipped\n";
            continue;
        }
        Shape shape;
        shape.kind = "object";
        // Entries that are not objects are passed over. An empty list still gives a model, with
        // just what BaseModel brings.
        for (const json& entry : doc["list"])
            if (entry.is_object())
                ObserveObject(shape, entry);
        // The name goes in twice: as an identifier for the struct and unchanged for TYPE_NAME,
        // which must match the dictionary.
        writer.WriteStruct(shape, Identifier(name), true, name);
    }
    std::ostringstream out;
    // Put together after the loop, when the skipped notes are complete, so that they can stand
    // ahead of the structs.
    out << "// Models of the dictionaries of game " << Escape(gameId)
        << ", generated by quorvel-devserver.\n"
        << "// Each model is named as its dictionary (TYPE_NAME), so ParseDictionary<T>() finds "
           "it.\n"
        << "#pragma once\n\n"
        << "#include <cstdint>\n#include <nlohmann/json.hpp>\n#include <string>\n#include "
           "<vector>\n\n"
        << "#include \"client/data/BaseModel.h\"\n\n"
        << "namespace quorvel {\n\n"
        << skipped.str() << (skipped.str().empty() ? "" : "\n") << writer.Text()
        << "}  // namespace quorvel\n";
    return out.str();
}

}  // namespace devserver
