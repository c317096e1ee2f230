# What `cmake --install` puts under the prefix, in components that become
# the Debian packages (debian/*.install):
#   game       bin/defusal (games/defusal in the package), the game's
#              resources, the desktop entry and icon
#   devserver  bin/quorvel-devserver, its games file and page
#   examples   bin/quorvel-examples, the client's example screens
#   runtime    the shared client, libquorvel-client.so.1
#   dev        the client's headers under include/quorvel, the link name of
#              the shared client, the CMake package Quorvel (Quorvel::client)
#              and quorvel-client.pc
# Everything is found relative to the prefix, so an installed tree can move.
# QV_INSTALL is set in the top CMakeLists.txt.
if(NOT QV_INSTALL OR NOT TARGET quorvel_client)
  return()
endif()
# Libraries go to the multiarch folder where the system has one
# (lib/x86_64-linux-gnu), as Debian's own do; the package files find the
# prefix from their own place below it. A plain "lib" is this tree's old
# default, still in the caches of older build folders: it moves along.
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(cmake/SharedClient.cmake)

# --- the client: library, headers, CMake package, pkg-config file ------------
install(TARGETS quorvel_client_shared EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES client/Quorvel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel COMPONENT dev)
install(DIRECTORY client/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel/client COMPONENT dev
  FILES_MATCHING PATTERN "*.h" PATTERN "Quorvel.h" EXCLUDE)
foreach(module ${QV_PUBLIC_ENGINE_MODULES})
  install(DIRECTORY engine/${module}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel/engine/${module}
    COMPONENT dev FILES_MATCHING PATTERN "*.h")
endforeach()

set(QV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
install(EXPORT QuorvelTargets NAMESPACE Quorvel:: DESTINATION ${QV_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/QuorvelConfig.cmake.in ${PROJECT_BINARY_DIR}/QuorvelConfig.cmake
  INSTALL_DESTINATION ${QV_CMAKE_DIR} PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvelConfig.cmake ${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake
  DESTINATION ${QV_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is as many folders up from the .pc file as its
# folder is deep (lib/x86_64-linux-gnu/pkgconfig: three).
set(QV_PC_PREFIX "\${pcfiledir}")
string(REPLACE "/" ";" QV_PC_DEPTH "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(level ${QV_PC_DEPTH})
  string(APPEND QV_PC_PREFIX "/..")
endforeach()
set(QV_PC_EXTRA_LIBS "")
if(QV_SANITIZE)
  set(QV_PC_EXTRA_LIBS "-fsanitize=address,undefined")
endif()
configure_file(cmake/quorvel-client.pc.in ${PROJECT_BINARY_DIR}/quorvel-client.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvel-client.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# --- programs and their resources ---------------------------------------------
if(TARGET defusal)
  install(TARGETS defusal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
  install(DIRECTORY resources/game resources/dictionaries resources/quorvel
    DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel COMPONENT game)
  install(FILES packaging/defusal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
  install(FILES packaging/defusal.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
    COMPONENT game)
endif()
if(TARGET quorvel-examples)
  install(TARGETS quorvel-examples RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT examples)
endif()
if(TARGET quorvel-devserver)
  install(TARGETS quorvel-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devserver)
  install(DIRECTORY resources/devserver DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel COMPONENT devserver)
  install(DIRECTORY server/page/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/page COMPONENT devserver)
endif()
