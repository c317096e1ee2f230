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
  "SHELL:--preload-file ${R}/game@/resources/game" "SHELL:--exclude-file ${R}/game/video"
  "SHELL:--preload-file ${R}/quorvel@/resources/quorvel"
  "SHELL:--preload-file ${R}/dictionaries@/resources/dictionaries")
# Everything is served compressed where the browser takes it (the service
# sends the .gz copy beside a file).
find_program(QV_GZIP gzip REQUIRED)
# The holding page (index.html) is a plain file beside the build.
add_custom_command(OUTPUT ${QV_PLAY_DIR}/index.html ${QV_PLAY_DIR}/index.html.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${QV_PLAY_DIR}/index.html
  COMMAND ${QV_GZIP} -9 -n -k -f index.html
  WORKING_DIRECTORY ${QV_PLAY_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html)
# The clips are played by the page's own video element, so they are served
# as files beside the page (already compressed: no gzip copy), not packaged.
file(GLOB QV_VIDEO_CLIPS CONFIGURE_DEPENDS ${R}/game/video/*)
set(QV_PLAY_CLIPS)
foreach(clip ${QV_VIDEO_CLIPS})
  get_filename_component(clip_name ${clip} NAME)
  add_custom_command(OUTPUT ${QV_PLAY_DIR}/${clip_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${clip} ${QV_PLAY_DIR}/${clip_name} DEPENDS ${clip})
  list(APPEND QV_PLAY_CLIPS ${QV_PLAY_DIR}/${clip_name})
endforeach()
add_custom_target(defusal_page DEPENDS ${QV_PLAY_DIR}/index.html ${QV_PLAY_DIR}/index.html.gz ${QV_PLAY_CLIPS})
add_dependencies(defusal defusal_page)
add_custom_command(TARGET defusal POST_BUILD
  COMMAND ${QV_GZIP} -9 -n -k -f defusal.js defusal.wasm defusal.data
  WORKING_DIRECTORY ${QV_PLAY_DIR})
# The browser back end's JavaScript is linked in: a change to it relinks.
file(GLOB QV_BROWSER_JS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/browser/*.js)
set_property(TARGET defusal APPEND PROPERTY LINK_DEPENDS ${QV_BROWSER_JS})
# So are the packaged resources: a changed picture, sound or dictionary
# relinks, or the page would keep serving the package of the last link.
file(GLOB_RECURSE QV_PACKAGED_RESOURCES CONFIGURE_DEPENDS
  ${R}/game/* ${R}/quorvel/* ${R}/dictionaries/*)
list(FILTER QV_PACKAGED_RESOURCES EXCLUDE REGEX "/resources/game/video/")
set_property(TARGET defusal APPEND PROPERTY LINK_DEPENDS ${QV_PACKAGED_RESOURCES})
