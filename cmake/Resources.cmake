# Programs find their resources at <folder of the program>/../share/quorvel
# (QUORVEL_RESOURCES overrides). An install puts them there; in the build
# tree, share/quorvel holds links to the source folders, so programs run
# from the build tree as they do installed, and no program holds a path.
#   share/quorvel/<folder>  resources/<folder> (game, dictionaries, devserver, quorvel)
#   share/quorvel/page      server/page, the reference service's social page
set(QV_BUILD_RESOURCES "${PROJECT_BINARY_DIR}/share/quorvel")
file(MAKE_DIRECTORY "${QV_BUILD_RESOURCES}")
file(GLOB QV_RESOURCE_FOLDERS LIST_DIRECTORIES true RELATIVE "${PROJECT_SOURCE_DIR}/resources"
  "${PROJECT_SOURCE_DIR}/resources/*")
foreach(folder ${QV_RESOURCE_FOLDERS})
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/resources/${folder}" "${QV_BUILD_RESOURCES}/${folder}" SYMBOLIC)
endforeach()
file(CREATE_LINK "${PROJECT_SOURCE_DIR}/server/page" "${QV_BUILD_RESOURCES}/page" SYMBOLIC)
# The service serves the browser build (make web) at /play/ from here.
set(QV_WEB_PLAY_DIR "${PROJECT_SOURCE_DIR}/build/web/play" CACHE PATH "The browser build's output, served at /play/")
if(NOT EMSCRIPTEN)
  file(CREATE_LINK "${QV_WEB_PLAY_DIR}" "${QV_BUILD_RESOURCES}/play" SYMBOLIC)
endif()
