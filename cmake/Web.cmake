# Settings of the browser build. Emscripten's library cache is frozen, so
# nothing here may ask for one of its ports; Debian's header-only packages
# (nlohmann JSON, stb) come in as plain include folders.

# Only the JSON folder of /usr/include: the rest of it is the host's C library.
set(QV_WEB_INCLUDE "${PROJECT_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${QV_WEB_INCLUDE}")
foreach(folder nlohmann stb)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "web build: /usr/include/${folder} is missing (tools/install-deps installs it)")
  endif()
  file(CREATE_LINK "/usr/include/${folder}" "${QV_WEB_INCLUDE}/${folder}" SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QV_WEB_INCLUDE}")

# The client catches what nlohmann throws at the boundaries where text enters.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Tasks hand over to their awaiting task by a tail call (symmetric transfer),
# which WebAssembly has as its tail-call feature (Chrome 112, Firefox 121,
# Safari 18.2).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
# Small code: the transfer to a phone is the cost that matters.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-Oz -DNDEBUG")

# C++20 headers that emscripten's libc++ has only in an older form.
include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/engine/browser/compat)
# clang 14 finds them under std::experimental and says so on every coroutine.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# emscripten's JavaScript optimiser needs Debian's node modules (acorn) at link time.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
