# The browser build of the game: build/web/play holds the page, the script,
# the WebAssembly and the packaged resources, which the reference service
# serves at /play/.
set(QV_PLAY_DIR ${PROJECT_BINARY_DIR}/play)
add_executable(defusal ${CMAKE_CURRENT_SOURCE_DIR}/web/WebMain.cpp)
target_link_libraries(defusal PRIVATE defusal_game engine_media)
set_target_properties(defusal PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_PLAY_DIR})
set(R ${PROJECT_SOURCE_DIR}/resources)
target_link_options(defusal PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sTOTAL_STACK=1048576
  -sDISABLE_EXCEPTION_CATCHING=0 -sEXIT_RUNTIME=0
  "SHELL:--preload-file ${R}/game@/resources/game"
  "SHELL:--preload-file ${R}/quorvel@/resources/quorvel"
  "SHELL:--preload-file ${R}/dictionaries@/resources/dictionaries")
# The holding page (index.html) is a plain file beside the build.
add_custom_command(TARGET defusal POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${QV_PLAY_DIR}/index.html)
