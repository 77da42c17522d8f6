# Helpers shared by every layer's CMakeLists.txt.

# Headers are included by layer-relative paths: "rtl/UString.h",
# "win32/FileApi.h", "foundation/kruTypes.h", "catalogue/SearchDisk.h".
set(RINGSIFT_INCLUDE_ROOTS
  ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/KRUAF
  ${PROJECT_SOURCE_DIR}/app
  ${PROJECT_SOURCE_DIR}/tools)

# ringsift_library(NAME [SHARED] SOURCES ... [DEPENDS ...])
# One library per directory, static unless SHARED; its public headers sit
# beside the sources.
function(ringsift_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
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

# ringsift_add_resources(TARGET [RESOURCE_FILE file] [VERSION a.b.c[.d]]
#                        [DESCRIPTION text] [DEPENDS files...])
# Builds the target's resources with the rsrc tool and adds them to the
# linked file as a non-loaded ".rsrc" section, where the resource functions
# read them. VERSION generates the version resource. DEPENDS names the files
# the resource file refers to.
function(ringsift_add_resources target)
  cmake_parse_arguments(ARG "" "RESOURCE_FILE;VERSION;DESCRIPTION" "DEPENDS" ${ARGN})
  set(section ${CMAKE_CURRENT_BINARY_DIR}/${target}.rsrc)
  set(args -o ${section} --original-name $<TARGET_FILE_NAME:${target}>)
  if(ARG_VERSION)
    list(APPEND args --version ${ARG_VERSION})
  endif()
  if(ARG_DESCRIPTION)
    list(APPEND args --description ${ARG_DESCRIPTION})
  endif()
  if(ARG_RESOURCE_FILE)
    get_filename_component(resource_file ${ARG_RESOURCE_FILE} ABSOLUTE)
    list(APPEND args ${resource_file})
  endif()
  add_custom_command(OUTPUT ${section}
    COMMAND ringsift_rsrc ${args}
    DEPENDS ringsift_rsrc ${resource_file} ${ARG_DEPENDS}
    COMMENT "Building resources of ${target}"
    VERBATIM)
  add_custom_target(${target}_resources DEPENDS ${section})
  add_dependencies(${target} ${target}_resources)
  # Relink when the resources change, so the section is added again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${section})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --add-section .rsrc=${section}
            --set-section-flags .rsrc=noload,readonly $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
