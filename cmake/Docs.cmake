# `make docs`: the HTML reference of the client's public interface, the
# headers a game includes, named by their installed paths (<quorvel/...>),
# with the integration guide as its front page, in build/<preset>/docs/html.
# Before Doxygen runs, tools/check-api-comments makes sure that every public
# facade operation and event record carries its one-line comment.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
set(QV_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)

# The public interface: the facades, their configuration, replies, events,
# errors and data types, and the few engine calls that a game makes to run
# the client (the loop, time, settings, the app's name, the browser). The
# rest of the installed headers is what these need to compile, not what a
# game calls.
set(QV_DOCS_HEADERS
  Quorvel.h
  client/core/Auth.h client/core/Chat.h client/core/Config.h client/core/ConnectionState.h
  client/core/Environment.h
  client/core/Error.h client/core/Errors.h client/core/EventRecords.h client/core/Events.h
  client/core/MainController.h client/core/Platform.h client/core/PopupButtons.h
  client/core/ResponseData.h client/core/ResponseRecords.h client/core/Social.h
  client/core/SocialRecords.h client/core/TypedReply.h client/core/User.h
  client/data/BaseData.h client/data/BaseModel.h client/data/QuorvelRange.h
  client/data/QuorvelRangef.h client/data/SmartList.h client/data/Storage.h
  client/data/StorageRecords.h client/data/Vector2i.h
  client/http/ApiRecords.h client/http/QuorvelApi.h client/http/Utils.h
  client/localization/LocalizedString.h client/localization/Manager.h
  client/payments/PaymentRecords.h client/payments/Payments.h
  engine/core/App.h engine/core/Clock.h engine/core/Log.h engine/core/Loop.h
  engine/core/Settings.h engine/core/Time.h engine/web/ChromiumWebView.h)
# The sources the guide links to, shown as its examples.
set(QV_DOCS_EXAMPLES examples/consumer/main.cpp examples/main.cpp game/QuorvelServiceHookup.h
  game/QuorvelServiceHookup.cpp)

set(QV_DOCS_INPUT "${PROJECT_SOURCE_DIR}/docs/integrating.md")
foreach(header ${QV_DOCS_HEADERS})
  string(APPEND QV_DOCS_INPUT " ${QV_INCLUDE_ROOT}/quorvel/${header}")
endforeach()
foreach(example ${QV_DOCS_EXAMPLES})
  if(EXISTS ${PROJECT_SOURCE_DIR}/${example})
    string(APPEND QV_DOCS_INPUT " ${PROJECT_SOURCE_DIR}/${example}")
  endif()
endforeach()
configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(docs
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check-api-comments ${PROJECT_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QV_DOCS_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DOCS_OUTPUT}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference in ${QV_DOCS_OUTPUT}/html"
  VERBATIM)

# The same steps as tests: the reference builds without a warning, no
# public operation or event record lost its comment, and the reference
# holds the public interface only, under its installed include paths, with
# every link of the guide resolved.
if(QV_BUILD_TESTS)
  add_test(NAME docs.ApiComments
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check-api-comments ${PROJECT_SOURCE_DIR})
  # From an empty folder, so that pages of an earlier reference are not read as this one's.
  add_test(NAME docs.Reference
    COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && exec \"$1\" \"$2\""
            ${QV_DOCS_OUTPUT} $<TARGET_FILE:Doxygen::doxygen> ${PROJECT_BINARY_DIR}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs.Reference PROPERTIES FIXTURES_SETUP qv_docs)
  add_test(NAME docs.PublicInterfaceOnly
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check-reference ${QV_DOCS_OUTPUT}/html)
  set_tests_properties(docs.PublicInterfaceOnly PROPERTIES FIXTURES_REQUIRED qv_docs)
  set_tests_properties(docs.ApiComments docs.Reference docs.PublicInterfaceOnly PROPERTIES LABELS docs TIMEOUT 120)
endif()
