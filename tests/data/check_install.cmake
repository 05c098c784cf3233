# Installs the build into a fresh prefix and checks that the desktop finds
# everything where the launcher entry, the file type and the metadata say it
# is. Run with cmake -P and:
#   BUILD_DIR   the build tree to install
#   PREFIX      a scratch prefix, emptied first
#   BINDIR DATADIR DOCDIR MANDIR   the GNUInstallDirs paths, relative to the prefix
#   COMPLETIONDIR  the folder of the bash completion, relative to the prefix
#   APP_ID      the application id
#   VERSION     the version the programs print
#   ICON_SIZES  the PNG icon sizes, comma-separated
#   WITH_GUI    true when the build has the desktop program
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR PREFIX BINDIR DATADIR DOCDIR MANDIR COMPLETIONDIR APP_ID VERSION ICON_SIZES WITH_GUI)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

set(failures "")
function(expect_file path)
  if(NOT EXISTS ${PREFIX}/${path})
    set(failures "${failures};missing ${path}" PARENT_SCOPE)
  endif()
endfunction()

# A stale prefix would let a file that is no longer installed pass.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(programs kaziderod-cli)
if(WITH_GUI)
  list(APPEND programs kaziderod)
endif()
foreach(program IN LISTS programs)
  expect_file(${BINDIR}/${program})
endforeach()
# The installed command must run from its new place, not only exist.
execute_process(COMMAND ${PREFIX}/${BINDIR}/kaziderod-cli --help
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  list(APPEND failures "installed kaziderod-cli --help exited with ${rc}")
endif()

# A manual page per program, in section 1, made for this version (not the
# source with its placeholders).
foreach(program IN LISTS programs)
  set(page ${MANDIR}/man1/${program}.1)
  if(NOT EXISTS ${PREFIX}/${page})
    list(APPEND failures "missing ${page}")
    continue()
  endif()
  file(STRINGS ${PREFIX}/${page} title REGEX "^\\.TH ")
  string(TOUPPER "${program}" upper)
  string(REPLACE "." "\\." version_pattern "${VERSION}")
  if(NOT title MATCHES "^\\.TH ${upper} 1 \"[0-9]+-[0-9]+-[0-9]+\" \"KaZiderOD ${version_pattern}\"")
    list(APPEND failures "${page} is not the page of version ${VERSION}: ${title}")
  endif()
endforeach()
# The completion file is named after the command: bash-completion loads it
# by that name when the command is first completed.
expect_file(${COMPLETIONDIR}/kaziderod-cli)

set(desktop_file ${DATADIR}/applications/${APP_ID}.desktop)
set(metainfo_file ${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
set(mime_file ${DATADIR}/mime/packages/${APP_ID}.xml)
set(hicolor ${DATADIR}/icons/hicolor)
foreach(path ${desktop_file} ${metainfo_file} ${mime_file}
        ${hicolor}/scalable/apps/${APP_ID}.svg
        ${hicolor}/scalable/mimetypes/application-x-kaziderod-fingerprint.svg
        ${DOCDIR}/README.md ${DOCDIR}/docs/architecture.md)
  expect_file(${path})
endforeach()

# Each PNG must sit in the folder of its own size: icon themes pick by folder.
string(REPLACE "," ";" sizes "${ICON_SIZES}")
foreach(size IN LISTS sizes)
  set(png ${hicolor}/${size}x${size}/apps/${APP_ID}.png)
  if(NOT EXISTS ${PREFIX}/${png})
    list(APPEND failures "missing ${png}")
    continue()
  endif()
  # PNG: 8-byte signature, IHDR length and type, then width and height (big-endian).
  file(READ ${PREFIX}/${png} header OFFSET 16 LIMIT 8 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected}" 2 -1 expected)
  string(LENGTH "${expected}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  string(TOLOWER "${zeros}${expected}" expected)
  if(NOT header STREQUAL "${expected}${expected}")
    list(APPEND failures "${png} is not ${size}x${size} (IHDR ${header})")
  endif()
endforeach()

if(EXISTS ${PREFIX}/${desktop_file} AND EXISTS ${PREFIX}/${mime_file} AND EXISTS ${PREFIX}/${metainfo_file})
  file(READ ${PREFIX}/${desktop_file} desktop)
  file(READ ${PREFIX}/${mime_file} mime)
  file(READ ${PREFIX}/${metainfo_file} metainfo)

  string(REGEX MATCH "\nIcon=([^\n]*)" _ "${desktop}")
  set(icon "${CMAKE_MATCH_1}")
  if(icon STREQUAL "" OR NOT EXISTS ${PREFIX}/${hicolor}/scalable/apps/${icon}.svg)
    list(APPEND failures "the launcher's Icon=${icon} is not an installed icon")
  endif()

  string(REGEX MATCH "\nExec=([^ \n]*)" _ "${desktop}")
  set(exec "${CMAKE_MATCH_1}")
  if(NOT exec STREQUAL "kaziderod")
    list(APPEND failures "the launcher runs '${exec}', not kaziderod")
  endif()
  if(WITH_GUI)
    expect_file(${BINDIR}/${exec})
  endif()

  # Every file type of our own that the launcher claims must be defined.
  string(REGEX MATCH "\nMimeType=([^\n]*)" _ "${desktop}")
  string(REGEX MATCHALL "application/x-kaziderod-[a-z-]+" own_types "${CMAKE_MATCH_1}")
  if(NOT own_types)
    list(APPEND failures "the launcher claims no KaZiderOD file type")
  endif()
  foreach(type IN LISTS own_types)
    string(FIND "${mime}" "type=\"${type}\"" at)
    if(at EQUAL -1)
      list(APPEND failures "the launcher claims ${type}, which the mime package does not define")
    endif()
  endforeach()

  # Software centres join the metadata to the launcher by these two names.
  string(FIND "${metainfo}" "<id>${APP_ID}</id>" at)
  if(at EQUAL -1)
    list(APPEND failures "the metadata's <id> is not ${APP_ID}")
  endif()
  string(FIND "${metainfo}" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>" at)
  if(at EQUAL -1)
    list(APPEND failures "the metadata does not launch ${APP_ID}.desktop")
  endif()
  string(REGEX MATCHALL "<binary>[^<]*</binary>" binaries "${metainfo}")
  foreach(binary IN LISTS binaries)
    string(REGEX REPLACE "</?binary>" "" binary "${binary}")
    if(binary IN_LIST programs)
      expect_file(${BINDIR}/${binary})
    elseif(NOT binary STREQUAL "kaziderod")
      list(APPEND failures "the metadata provides ${binary}, which is not installed")
    endif()
  endforeach()
endif()

list(REMOVE_ITEM failures "")
list(REMOVE_DUPLICATES failures)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Install into ${PREFIX} is incomplete:\n  ${text}")
endif()
message(STATUS "Installed into ${PREFIX}: programs ${programs}, launcher, file type, metadata, icons, documentation, manual pages, bash completion")
