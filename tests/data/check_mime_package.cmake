# Builds a private MIME database from the fingerprint file type's package and
# checks that *.kaf files come out as that type. Run with cmake -P and:
#   PACKAGE    the mime package XML
#   WORK_DIR   a scratch folder, emptied first
#   UPDATE_MIME_DATABASE, XMLLINT   the tools
cmake_minimum_required(VERSION 3.25)
foreach(var PACKAGE WORK_DIR UPDATE_MIME_DATABASE XMLLINT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_mime_package.cmake needs -D${var}=...")
  endif()
endforeach()

# update-mime-database skips a malformed package with a message and still
# succeeds, so well-formedness is checked on its own.
execute_process(COMMAND ${XMLLINT} --noout ${PACKAGE} RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PACKAGE} is not well-formed XML:\n${out}")
endif()

# The database lives where a data folder keeps it, and that folder is on the
# search path, so any output at all is a complaint about the package.
set(database ${WORK_DIR}/mime)
set(ENV{XDG_DATA_DIRS} ${WORK_DIR})
set(ENV{XDG_DATA_HOME} ${WORK_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${PACKAGE} DESTINATION ${database}/packages)
execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${database}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "update-mime-database rejected ${PACKAGE} (${rc}):\n${out}")
endif()

file(STRINGS ${database}/globs2 globs REGEX "^[0-9]+:application/x-kaziderod-fingerprint:")
if(NOT globs MATCHES "^[0-9]+:application/x-kaziderod-fingerprint:\\*\\.kaf$")
  message(FATAL_ERROR "*.kaf is not mapped to application/x-kaziderod-fingerprint; globs2 has: '${globs}'")
endif()
file(STRINGS ${database}/application/x-kaziderod-fingerprint.xml comment REGEX "<comment>")
if(NOT comment MATCHES "<comment>KaZiderOD fingerprint</comment>")
  message(FATAL_ERROR "the type's description is not \"KaZiderOD fingerprint\": '${comment}'")
endif()
