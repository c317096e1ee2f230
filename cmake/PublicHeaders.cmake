# The include root of the client's users: quorvel/client, quorvel/engine and
# the umbrella quorvel/Quorvel.h. In the build tree these are links into the
# source folders, laid out as they are installed under PREFIX/include, so a
# header is named the same way here, in a sub-project and after install.
set(QV_INCLUDE_ROOT "${PROJECT_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${QV_INCLUDE_ROOT}/quorvel")
foreach(link engine client)
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${link}" "${QV_INCLUDE_ROOT}/quorvel/${link}" SYMBOLIC)
endforeach()
file(CREATE_LINK "${PROJECT_SOURCE_DIR}/client/Quorvel.h" "${QV_INCLUDE_ROOT}/quorvel/Quorvel.h" SYMBOLIC)

# The engine folders whose headers the client's public headers reach.
set(QV_PUBLIC_ENGINE_MODULES core store device net web)
