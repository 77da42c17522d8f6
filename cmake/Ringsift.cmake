# Helpers shared by every layer's CMakeLists.txt.

# Headers are included by layer-relative paths: "rtl/UString.h",
# "win32/FileApi.h", "foundation/kruTypes.h", "catalogue/SearchDisk.h".
set(RINGSIFT_INCLUDE_ROOTS
  ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/KRUAF
  ${PROJECT_SOURCE_DIR}/app
  ${PROJECT_SOURCE_DIR}/tools)

# ringsift_library(NAME SOURCES ... [DEPENDS ...])
# One static library per directory; its public headers sit beside the sources.
function(ringsift_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${RINGSIFT_INCLUDE_ROOTS})
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# ringsift_tests(NAME LABEL label SOURCES ... DEPENDS ...)
# A GoogleTest executable registered with CTest; the label is the layer name,
# so `ctest -L rtl` runs one layer's tests. Tests find their fixtures through
# RINGSIFT_TEST_DATA (the tests/data folder beside the test sources).
function(ringsift_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    RINGSIFT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL})
endfunction()
