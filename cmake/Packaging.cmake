# The Debian packages, one per install component (cmake/Install.cmake):
#   defusal            the game, its desktop entry and icon
#   quorvel-devserver  the reference service, its games file and page, and a
#                      systemd unit that runs it as its own user
#   libquorvel-dev     the client's headers, archives, CMake and pkg-config
#                      files, and the example screens
# `make package` writes them to build/release/packages. The dependencies on
# shared libraries come from the programs themselves (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Defusal developers")
set(CPACK_PACKAGE_CONTACT "Defusal developers <defusal-dev@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Defusal, the Quorvel client and its reference service")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game devserver dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Folders of the prefix belong to the system; a package owns only its files.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME defusal)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "bomb-defusal arcade game\n"
  " Cut the right wire inside the copper zone before the bomb goes off; the\n"
  " online leaderboard and profile come from the Quorvel service.")
# The online page runs in a headless browser; the game plays offline without it.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "chromium-headless-shell")

set(CPACK_DEBIAN_DEVSERVER_PACKAGE_NAME quorvel-devserver)
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_DEVSERVER_DESCRIPTION "local reference Quorvel service\n"
  " The social page, its API, the REST backend and the content server on one\n"
  " machine, for developing and testing games that embed the Quorvel client.")
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/devserver/postinst
  ${PROJECT_SOURCE_DIR}/packaging/devserver/prerm
  ${PROJECT_SOURCE_DIR}/packaging/devserver/postrm)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquorvel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Quorvel game-services client (development files)\n"
  " Headers under quorvel/, static archives, the CMake package Quorvel\n"
  " (Quorvel::client), quorvel-client.pc and the client's example screens.")
# Archives have no shared-library dependencies of their own: what a game
# that links them needs are these development packages.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "nlohmann-json3-dev, libcurl4-openssl-dev, libsecret-1-dev, libsodium-dev, libjpeg62-turbo-dev, pkg-config")

include(CPack)
