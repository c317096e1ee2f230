# Small helpers shared by the module CMakeLists files.

# The heavy headers that most files of a target take in (nlohmann's JSON,
# cpp-httplib for the service, GoogleTest for the tests) are parsed once per
# target rather than once per file: on a small machine that parsing was most
# of the build. The test builds (presets dev and fuzz) turn it on; the
# release build keeps each file's own view (g++ 12's optimiser warns
# differently with a precompiled header, and the shipped code is built as
# each file includes it).
option(QV_PCH "Precompile the heavy headers of each target" OFF)
set(QV_PCH_HEADERS <string> <vector> <map> <memory> <functional> <nlohmann/json.hpp>)

# qv_precompile(<target> [HTTP])
function(qv_precompile name)
  cmake_parse_arguments(P "HTTP" "" "" ${ARGN})
  if(NOT QV_PCH)
    return()
  endif()
  set(headers ${QV_PCH_HEADERS})
  if(P_HTTP)
    list(APPEND headers <httplib.h>)
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# The test programs share two precompiled headers, not one each (with debug
# information and the sanitizers each is over a hundred megabytes: one per
# program would fill a small disk): qv_test_pch_http for the programs that
# link cpp-httplib (whose build defines its own macros, which a precompiled
# header must have been made with) and qv_test_pch for the others. A
# program whose flags still differ (a library that defines a macro for its
# users) is compiled from the headers themselves, as without one, with a
# warning rather than an error.
function(qv_test_precompile name)
  if(NOT QV_PCH)
    return()
  endif()
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  set(family qv_test_pch)
  set(http_lib "")
  foreach(lib ${P_LIBS})
    if(lib MATCHES "HTTPLIB|httplib|devserver_lib")
      set(family qv_test_pch_http)
      set(http_lib ${lib})
      break()
    endif()
  endforeach()
  if(NOT TARGET ${family})
    set(source "${PROJECT_BINARY_DIR}/${family}.cpp")
    if(NOT EXISTS "${source}")
      file(WRITE "${source}" "// The precompiled header of the test programs is made with this file.\n")
    endif()
    add_library(${family} OBJECT "${source}")
    target_link_libraries(${family} PRIVATE GTest::gtest GTest::gmock ${http_lib})
    target_compile_definitions(${family} PRIVATE QV_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
    set(headers ${QV_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    if(http_lib)
      list(APPEND headers <httplib.h>)
    endif()
    target_precompile_headers(${family} PRIVATE ${headers})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${family})
  target_compile_options(${name} PRIVATE -Wno-error=invalid-pch)
endfunction()

# A test program's files are compiled a few at a time as one file each
# (CMake's unity build): at -O0 with the sanitizers most of a test file's
# compile time is the code of the templates it uses (JSON, cpp-httplib,
# GoogleTest), and each file compiled alone generates that code again. The
# test build (preset dev) turns it on. The files of one program therefore
# keep their file-local names apart (the same name in two files of a batch
# is a compile error of that batch); a file that must keep a name another
# one has is left out of the batches (SKIP_UNITY_BUILD_INCLUSION).
option(QV_UNITY_TESTS "Compile the test programs' files a few at a time" OFF)
set(QV_UNITY_TESTS_BATCH 8 CACHE STRING "Files compiled together in a test program")
function(qv_test_unity name)
  if(QV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_TESTS_BATCH})
    # A file-local type that a test's class derives from is, to g++, one
    # declared in an included file once its file is part of a batch.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qv_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [TIMEOUT s] [LOCK name] [COST s])
# One GoogleTest program; ctest runs each of its cases in its own process and
# tags them with the module label, so `ctest -L engine` runs one module.
# COST is about how long a case takes, in seconds: ctest starts the costly
# ones first where it has no timings of its own yet (a fresh build folder),
# so that a long chain of cases that take a LOCK one at a time runs beside
# the short ones instead of alone after them.
function(qv_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;LOCK;COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests may read fixtures of the tree; nothing installed holds this path.
  target_compile_definitions(${name} PRIVATE QV_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
  qv_test_precompile(${name} LIBS ${T_LIBS})
  qv_test_unity(${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # LOCK names a resource that the program's cases take one at a time.
  set(lock "")
  if(T_LOCK)
    set(lock RESOURCE_LOCK ${T_LOCK})
  endif()
  set(cost "")
  if(T_COST)
    set(cost COST ${T_COST})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${lock} ${cost}
               ENVIRONMENT "QUORVEL_RESOURCES=${QV_BUILD_RESOURCES}")
endfunction()

# qv_library(<name> [EXPORTED] SOURCES <files...> LIBS <targets...> PRIVATE_LIBS <targets...>)
# A module without sources yet becomes an interface library, so that the
# modules above it can already name it. An EXPORTED library is part of the
# installed client: its users see only the quorvel/ include root (both here
# and when installed), never the generic top-level folders of this tree.
function(qv_library name)
  cmake_parse_arguments(L "EXPORTED" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(L_EXPORTED)
    set(public_includes $<BUILD_INTERFACE:${QV_INCLUDE_ROOT}> $<INSTALL_INTERFACE:include>)
  else()
    set(public_includes ${PROJECT_SOURCE_DIR} ${QV_INCLUDE_ROOT})
  endif()
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${public_includes} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    set(http "")
    if("httplib::httplib" IN_LIST L_LIBS)
      set(http HTTP)
    endif()
    qv_precompile(${name} ${http})
    # The headers use concepts and coroutines: whoever includes them, here or
    # from an install, compiles as C++20 without setting a standard.
    target_compile_features(${name} PUBLIC cxx_std_20)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public_includes})
    target_link_libraries(${name} INTERFACE ${L_LIBS} ${L_PRIVATE_LIBS})
    target_compile_features(${name} INTERFACE cxx_std_20)
  endif()
  if(L_EXPORTED)
    # The shared client (cmake/SharedClient.cmake) is these archives linked whole.
    if(L_SOURCES)
      set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    # Whoever links an instrumented archive needs the sanitizer runtimes.
    if(QV_SANITIZE)
      target_link_options(${name} INTERFACE -fsanitize=address,undefined)
    endif()
    set_property(GLOBAL APPEND PROPERTY QV_EXPORTED_TARGETS ${name})
  endif()
endfunction()

# qv_test_folder(<name> LABEL <label> DIR <folder> LIBS <targets...>)
# One test program of every *.cpp in a folder, when the folder has any.
function(qv_test_folder name)
  cmake_parse_arguments(T "" "LABEL;DIR;TIMEOUT" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(sources)
    qv_test(${name} LABEL ${T_LABEL} SOURCES ${sources} LIBS ${T_LIBS} TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()
