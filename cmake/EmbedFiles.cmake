# Writes a C++ source that holds files as byte arrays, so that a library
# carries them and finds them wherever its program runs.
#   cmake -DOUTPUT=<file.cpp> -DBASE=<folder> -DNAMES="a/b.json;c/d.html"
#         -DNAMESPACE=<namespace> -DFUNCTION=<Class::Function> -DHEADER=<include>
#         -P EmbedFiles.cmake
# The function, declared in HEADER, has the signature
#   std::optional<std::string_view> FUNCTION(std::string_view name)
# and answers the bytes of NAME (relative to BASE), or none.
set(scope ${NAMESPACE})
set(function_name ${FUNCTION})
set(text "// Generated from ${NAMES} by cmake/EmbedFiles.cmake; edit the files, not this.\n")
string(APPEND text "#include \"${HEADER}\"\n\n#include <array>\n\n")
set(entries "")
set(index 0)
foreach(name ${NAMES})
  file(READ "${BASE}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Lines of 16 bytes keep the generated file readable in a debugger.
  set(bytes "")
  set(at 0)
  while(at LESS hex_length)
    string(SUBSTRING "${hex}" ${at} 32 line)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," line "${line}")
    string(APPEND bytes "    ${line}\n")
    math(EXPR at "${at} + 32")
  endwhile()
  string(APPEND text "static constexpr std::array<char, ${size}> k_File${index}{\n${bytes}};\n")
  string(APPEND entries "        {\"${name}\", {k_File${index}.data(), k_File${index}.size()}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "
namespace ${scope} {

std::optional<std::string_view> ${function_name}(std::string_view name) {
    struct Entry {
        std::string_view name;
        std::string_view bytes;
    };
    static constexpr Entry k_Files[] = {
${entries}    };
    for (const Entry& e : k_Files)
        if (e.name == name) return e.bytes;
    return std::nullopt;
}

}  // namespace ${scope}
")
# Written only when it changed, so a configure does not rebuild the library.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
