# `make docs`: the HTML reference of the client's public headers (the ones
# installed under include/quorvel) with Doxygen, in build/<preset>/docs/html.
# Before Doxygen runs, tools/check-api-comments makes sure that every public
# facade operation and event record carries its one-line comment.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
set(QV_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
set(QV_DOCS_INPUT "${PROJECT_SOURCE_DIR}/docs/integrating.md ${PROJECT_SOURCE_DIR}/client")
foreach(module ${QV_PUBLIC_ENGINE_MODULES})
  string(APPEND QV_DOCS_INPUT " ${PROJECT_SOURCE_DIR}/engine/${module}")
endforeach()
configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(docs
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check-api-comments ${PROJECT_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DOCS_OUTPUT}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference in ${QV_DOCS_OUTPUT}/html"
  VERBATIM)

# The same two steps as tests: the reference builds without a warning and
# no public operation or event record lost its comment.
if(QV_BUILD_TESTS)
  add_test(NAME docs.ApiComments
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check-api-comments ${PROJECT_SOURCE_DIR})
  add_test(NAME docs.Reference COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs.ApiComments docs.Reference PROPERTIES LABELS docs TIMEOUT 120)
endif()
