# The client as installed: one shared library, libquorvel-client.so.1, made
# of the client's archives and the engine layers under it linked whole, so
# that no engine library is installed under a generic name of its own. Its
# ABI is the quorvel namespace and nothing else (cmake/quorvel-client.map):
# the system libraries it uses stay private to it.
# The in-tree programs and tests keep linking the archives: the game's
# media layer shares their process-wide state, and two copies of it (one
# in the archive, one in the library) must never meet in one process.
set(QV_CLIENT_SOVERSION 1)
set(QV_CLIENT_ARCHIVES quorvel_client engine_web engine_net engine_device engine_store engine_core)
find_package(nlohmann_json REQUIRED)

# A shared library needs a source of its own; all its code is in the archives.
set(QV_SHARED_ANCHOR ${PROJECT_BINARY_DIR}/quorvel-client-shared.cpp)
file(CONFIGURE OUTPUT ${QV_SHARED_ANCHOR}
  CONTENT "// libquorvel-client is the client's archives, linked whole.\n")
add_library(quorvel_client_shared SHARED ${QV_SHARED_ANCHOR})
set_target_properties(quorvel_client_shared PROPERTIES
  OUTPUT_NAME quorvel-client
  VERSION ${PROJECT_VERSION}
  SOVERSION ${QV_CLIENT_SOVERSION}
  EXPORT_NAME client
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/quorvel-client.map)
set(whole "")
foreach(archive ${QV_CLIENT_ARCHIVES})
  list(APPEND whole $<TARGET_FILE:${archive}>)
endforeach()
target_link_options(quorvel_client_shared PRIVATE
  "LINKER:--whole-archive" ${whole} "LINKER:--no-whole-archive"
  "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/quorvel-client.map")
# Every symbol the library uses is found at its own link (the sanitizer
# runtimes are the program's, so an instrumented build cannot be held to it).
if(NOT QV_SANITIZE)
  target_link_options(quorvel_client_shared PRIVATE "LINKER:--no-undefined")
endif()
# The archives again, after the whole ones: their system libraries (curl,
# libsecret, libsodium, libjpeg) come with them, privately.
target_link_libraries(quorvel_client_shared PRIVATE quorvel_client)
# What a game compiling against the headers needs.
target_include_directories(quorvel_client_shared INTERFACE
  $<BUILD_INTERFACE:${QV_INCLUDE_ROOT}> $<INSTALL_INTERFACE:include>)
target_link_libraries(quorvel_client_shared INTERFACE nlohmann_json::nlohmann_json)
target_compile_features(quorvel_client_shared INTERFACE cxx_std_20)
if(QV_SANITIZE)
  target_link_options(quorvel_client_shared INTERFACE -fsanitize=address,undefined)
endif()
