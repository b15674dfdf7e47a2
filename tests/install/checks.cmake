# Helpers shared by the install and package checks.
cmake_minimum_required(VERSION 3.25)

# Runs a command; fails the test with its output unless it exits 0. OUTPUT_VARIABLE out keeps
# its standard output.
function(run_checked)
  cmake_parse_arguments(R "" "OUTPUT_VARIABLE;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY ${WORK_DIR})
  endif()
  execute_process(
    COMMAND ${R_COMMAND}
    WORKING_DIRECTORY ${R_WORKING_DIRECTORY}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN R_COMMAND " " shown)
    message(FATAL_ERROR "${shown} failed (${rc}):\n${out}\n${err}")
  endif()
  if(R_OUTPUT_VARIABLE)
    set(${R_OUTPUT_VARIABLE} "${out}" PARENT_SCOPE)
  endif()
endfunction()

# The files a system gets, relative to the prefix, sorted.
set(expected_files
    bin/quillo
    share/applications/example.brevmont.Quillo.desktop
    share/doc/quillo/changelog.gz
    share/doc/quillo/copyright
    share/icons/hicolor/128x128/apps/example.brevmont.Quillo.png
    share/icons/hicolor/16x16/apps/example.brevmont.Quillo.png
    share/icons/hicolor/24x24/apps/example.brevmont.Quillo.png
    share/icons/hicolor/256x256/apps/example.brevmont.Quillo.png
    share/icons/hicolor/32x32/apps/example.brevmont.Quillo.png
    share/icons/hicolor/48x48/apps/example.brevmont.Quillo.png
    share/icons/hicolor/64x64/apps/example.brevmont.Quillo.png
    share/icons/hicolor/scalable/apps/example.brevmont.Quillo.svg
    share/man/man1/quillo.1.gz
    share/metainfo/example.brevmont.Quillo.metainfo.xml)

# What the menu entry must say for "Open with Quillo" to appear on folders and pictures.
set(expected_mime_types
    inode/directory
    image/bmp
    image/gif
    image/jpeg
    image/png
    image/webp
    image/tiff
    image/heic
    image/heif
    image/avif
    image/jxl
    image/x-canon-cr2
    image/x-canon-cr3
    image/x-nikon-nef
    image/x-nikon-nrw
    image/x-sony-arw
    image/x-adobe-dng
    image/x-fuji-raf
    image/x-olympus-orf
    image/x-panasonic-rw2
    image/x-pentax-pef
    image/x-samsung-srw)

# Checks a tree laid out under prefix: exactly the expected files, a valid menu entry and
# metadata, icons of their stated sizes, a manual page without warnings, a program that runs.
function(check_tree prefix)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(SORT found)
  set(wanted ${expected_files})
  list(SORT wanted)
  if(NOT found STREQUAL wanted)
    list(JOIN found "\n  " found_text)
    list(JOIN wanted "\n  " wanted_text)
    message(FATAL_ERROR "Installed files differ.\nFound:\n  ${found_text}\nExpected:\n  ${wanted_text}")
  endif()

  set(desktop ${prefix}/share/applications/example.brevmont.Quillo.desktop)
  run_checked(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} OUTPUT_VARIABLE said)
  if(NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate warns:\n${said}")
  endif()
  # Read whole: its lists are ";"-separated, which a CMake list would take apart.
  file(READ ${desktop} entry)
  if(NOT entry MATCHES "\nCategories=Graphics[;]Viewer[;]Photography[;]\n")
    message(FATAL_ERROR "The menu entry is not in the categories Graphics, Viewer, Photography")
  endif()
  foreach(line "Exec=quillo %f" "Icon=example.brevmont.Quillo" "Type=Application" "Name=Quillo")
    string(FIND "${entry}" "\n${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The menu entry lacks the line '${line}'")
    endif()
  endforeach()
  if(NOT entry MATCHES "\nMimeType=([^\n]*)\n")
    message(FATAL_ERROR "The menu entry names no MimeType")
  endif()
  set(mime_types "${CMAKE_MATCH_1}")
  foreach(type IN LISTS expected_mime_types)
    if(NOT type IN_LIST mime_types)
      message(FATAL_ERROR "The menu entry does not offer Quillo for ${type}")
    endif()
  endforeach()

  # A new version needs its release note and its manual page header.
  file(READ ${prefix}/share/metainfo/example.brevmont.Quillo.metainfo.xml metainfo)
  string(FIND "${metainfo}" "<release version=\"${VERSION}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The AppStream metadata has no release ${VERSION}")
  endif()

  execute_process(COMMAND ${GZIP} -dc ${prefix}/share/doc/quillo/changelog.gz OUTPUT_VARIABLE changelog)
  if(NOT changelog MATCHES "^quillo \\(${VERSION}\\) ")
    message(FATAL_ERROR "The change log does not begin with version ${VERSION}")
  endif()

  # validate-tree also checks that the entry the metadata launches is there.
  run_checked(COMMAND ${APPSTREAMCLI} validate --no-net
              ${prefix}/share/metainfo/example.brevmont.Quillo.metainfo.xml)
  run_checked(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${prefix})

  # A PNG states its width and height in its header, right after the signature and the IHDR tag.
  foreach(size 16 24 32 48 64 128 256)
    set(png ${prefix}/share/icons/hicolor/${size}x${size}/apps/example.brevmont.Quillo.png)
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 16 dimensions)
    math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" hex_size "${hex_size}")
    string(LENGTH "${hex_size}" digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL
                                                    "${zeros}${hex_size}${zeros}${hex_size}")
      message(FATAL_ERROR "${png} is not a ${size}x${size} PNG (header ${header})")
    endif()
  endforeach()

  # The manual page, as man would format it: groff reports every macro it does not understand.
  execute_process(
    COMMAND ${GZIP} -dc ${prefix}/share/man/man1/quillo.1.gz COMMAND ${GROFF} -man -ww -z -Tutf8
                                                                     RESULTS_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0;0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "The manual page does not format cleanly (${rc}):\n${err}")
  endif()
  execute_process(COMMAND ${GZIP} -dc ${prefix}/share/man/man1/quillo.1.gz OUTPUT_VARIABLE man_source)
  if(NOT man_source MATCHES "^[.]TH QUILLO 1 \"[^\"]+\" \"Quillo ${VERSION}\"")
    message(FATAL_ERROR "The manual page's header does not name version ${VERSION}")
  endif()

  # The installed program answers without a display.
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${prefix}/bin/quillo --version RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "Quillo ${VERSION}\n")
    message(FATAL_ERROR "${prefix}/bin/quillo --version gave ${rc}: '${out}' ${err}")
  endif()
endfunction()
