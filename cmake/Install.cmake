# What `cmake --install` puts under the prefix, in three components that
# become the Debian packages (cmake/Packaging.cmake):
#   game       bin/defusal, the game's resources, the desktop entry and icon
#   devserver  bin/quorvel-devserver, its games file and page, a systemd unit
#   dev        the client's headers under include/quorvel, its libraries, the
#              CMake package Quorvel (Quorvel::client), quorvel-client.pc and
#              bin/quorvel-examples
# Everything is found relative to the prefix, so an installed tree can move.
option(QV_INSTALL "Add install rules (on when this project is the top level)" ${PROJECT_IS_TOP_LEVEL})
if(NOT QV_INSTALL OR NOT TARGET quorvel_client)
  return()
endif()
# PREFIX/lib, not a multiarch folder: the package files find the prefix
# from their own place, one level below lib.
set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "Object code libraries (lib)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# --- the client: libraries, headers, CMake package, pkg-config file ----------
set_target_properties(quorvel_client PROPERTIES EXPORT_NAME client)
get_property(QV_EXPORTED_TARGETS GLOBAL PROPERTY QV_EXPORTED_TARGETS)
install(TARGETS ${QV_EXPORTED_TARGETS} EXPORT QuorvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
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

# pkg-config: the archives in the order they depend on each other; the
# shared system libraries come through Requires.
set(QV_PC_LIBS "-lquorvel_client")
foreach(module web net device store core)
  string(APPEND QV_PC_LIBS " -lengine_${module}")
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
  install(TARGETS quorvel-examples RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
endif()
if(TARGET quorvel-devserver)
  install(TARGETS quorvel-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devserver)
  install(DIRECTORY resources/devserver DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel COMPONENT devserver)
  install(DIRECTORY server/page/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/page COMPONENT devserver)
  # The unit names the packaged program (/usr/bin); under another prefix it
  # is an example to adapt.
  install(FILES packaging/quorvel-devserver.service DESTINATION lib/systemd/system COMPONENT devserver)
endif()
