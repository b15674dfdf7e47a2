# `cpack -G DEB` builds a package with dependencies computed from the shared libraries, holding
# the same tree under /usr.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run_checked(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB packages ${WORK_DIR}/quillo_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Expected one quillo_*.deb in ${WORK_DIR}, found: ${packages}")
endif()
run_checked(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE arch)
string(STRIP "${arch}" arch)
get_filename_component(package_name ${packages} NAME)
if(NOT package_name STREQUAL "quillo_${VERSION}_${arch}.deb")
  message(FATAL_ERROR "The package is named ${package_name}, not quillo_${VERSION}_${arch}.deb")
endif()

# The control fields. The dependencies are dpkg-shlibdeps' answer: one per library the program
# links, each with the version it needs.
run_checked(COMMAND ${DPKG_DEB} -I ${packages} OUTPUT_VARIABLE info)
foreach(field "Package: quillo" "Version: ${VERSION}" "Architecture: ${arch}" "Section: graphics"
              "Recommends: fonts-liberation2")
  if(NOT info MATCHES "\n ${field}\n")
    message(FATAL_ERROR "The package lacks '${field}':\n${info}")
  endif()
endforeach()
if(NOT info MATCHES "\n Depends: ([^\n]*)\n")
  message(FATAL_ERROR "The package states no dependencies:\n${info}")
endif()
set(depends "${CMAKE_MATCH_1}")
foreach(library libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libjpeg62-turbo)
  if(NOT depends MATCHES "(^|, )${library} \\(>= [^)]+\\)")
    message(FATAL_ERROR "The package does not depend on ${library} with a version: ${depends}")
  endif()
endforeach()

# Its files: the install tree under /usr, owned by root, nothing else.
run_checked(COMMAND ${DPKG_DEB} -c ${packages} OUTPUT_VARIABLE listing)
string(REPLACE "\n" ";" entries "${listing}")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "")
    continue()
  endif()
  if(NOT entry MATCHES "^[-dl][rwx-]+ root/root .* \\./usr(/.*)?$")
    message(FATAL_ERROR "Unexpected entry in the package: ${entry}")
  endif()
endforeach()
foreach(file IN LISTS expected_files)
  if(NOT listing MATCHES " \\./usr/${file}\n")
    message(FATAL_ERROR "The package lacks /usr/${file}:\n${listing}")
  endif()
endforeach()

# Unpacked, it is the same tree the install gives, stripped, and its program runs.
run_checked(COMMAND ${DPKG_DEB} -x ${packages} ${WORK_DIR}/unpacked)
check_tree(${WORK_DIR}/unpacked/usr)
