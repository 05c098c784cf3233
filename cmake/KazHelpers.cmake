# kaz_core_library(NAME): an object library of the core made of every .cpp in
# the calling folder; it goes into kaziderod_core. Headers are included as
# "folder/file.h" from the source root.
function(kaz_core_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# kaz_add_test(NAME [LIBS libs...] [PCH headers...]): one GoogleTest executable
# made of every *_test.cpp in the calling folder; its cases are registered with
# CTest one by one, labelled NAME (so that a build of some test programs can run
# just theirs). PCH: headers that most of its files include, precompiled once.
function(kaz_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;PCH" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KAZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${name}
    DISCOVERY_TIMEOUT 60)
endfunction()
