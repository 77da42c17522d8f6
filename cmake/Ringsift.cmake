# Helpers shared by every layer's CMakeLists.txt.

# Headers are included by layer-relative paths: "rtl/UString.h",
# "win32/FileApi.h", "foundation/kruTypes.h", "catalogue/SearchDisk.h",
# "packs/memtable/kbmMemTable.h", "recgen/Presets.h". The folders those
# paths start in:
set(RINGSIFT_INCLUDE_ROOTS platform KRUAF app tools)

# Each folder sees its own layer's headers and those of the layers below it,
# and nothing above: an include view is a folder in the build tree holding
# links to just those layers, and it is the only include path a library or
# test gets. The view follows from the folder a library lives in, so a new
# library joins the rule without naming its layer.

# The rank of a layer folder, or of a pack (packs/<name>): layers are ranked
# in RINGSIFT_LAYERS order; visual packs rank with platform/packs, the other
# packs just below platform/vcl, which they must not see.
function(_ringsift_rank folder out)
  list(FIND RINGSIFT_LAYERS ${folder} index)
  if(index GREATER_EQUAL 0)
    math(EXPR rank "${index} * 2")
  elseif(folder MATCHES "^platform/packs/([^/]+)$")
    if(CMAKE_MATCH_1 IN_LIST RINGSIFT_VISUAL_PACKS)
      _ringsift_rank(platform/packs rank)
    else()
      _ringsift_rank(platform/vcl rank)
      math(EXPR rank "${rank} - 1")
    endif()
  else()
    set(rank -1)
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# The layer folder or pack a source folder belongs to; empty outside them.
function(_ringsift_unit_of dir out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
  set(unit "")
  if(relative MATCHES "^(platform/packs/[^/]+)")
    set(unit ${CMAKE_MATCH_1})
  else()
    foreach(layer IN LISTS RINGSIFT_LAYERS)
      string(LENGTH "${layer}" length)
      string(LENGTH "${unit}" best)
      if((relative STREQUAL layer OR relative MATCHES "^${layer}/") AND length GREATER best)
        set(unit ${layer})
      endif()
    endforeach()
  endif()
  set(${out} "${unit}" PARENT_SCOPE)
endfunction()

# Every pack folder, as platform/packs/<name>.
function(_ringsift_packs out)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/packs/*)
  set(packs "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${entry})
      list(APPEND packs ${entry})
    endif()
  endforeach()
  set(${out} ${packs} PARENT_SCOPE)
endfunction()

# ringsift_include_view(OUT [UNIT unit])
# The include view of the current source folder's layer (or of UNIT): made
# once per configure run; a unit outside every layer sees all layers.
function(ringsift_include_view out)
  cmake_parse_arguments(ARG "" "UNIT" "" ${ARGN})
  if(DEFINED ARG_UNIT)
    set(unit ${ARG_UNIT})
  else()
    _ringsift_unit_of(${CMAKE_CURRENT_SOURCE_DIR} unit)
  endif()
  if(unit STREQUAL "")
    set(rank 1000000)
    set(name all)
  else()
    _ringsift_rank(${unit} rank)
    string(REPLACE "/" "_" name ${unit})
  endif()
  set(view ${PROJECT_BINARY_DIR}/include-views/${name})
  set(${out} ${view} PARENT_SCOPE)
  get_property(made GLOBAL PROPERTY RINGSIFT_VIEW_${name})
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY RINGSIFT_VIEW_${name} TRUE)

  # Links left by an earlier run may name layers the unit no longer sees.
  file(GLOB old LIST_DIRECTORIES true ${view}/* ${view}/packs/*)
  foreach(entry IN LISTS old)
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${view})

  set(visible "")
  _ringsift_packs(packs)
  foreach(folder IN LISTS RINGSIFT_LAYERS packs)
    _ringsift_rank(${folder} folder_rank)
    if(folder_rank LESS_EQUAL rank AND NOT folder STREQUAL "platform/packs")
      list(APPEND visible ${folder})
    endif()
  endforeach()
  foreach(folder IN LISTS visible)
    if(folder IN_LIST RINGSIFT_INCLUDE_ROOTS)
      # A root that is a layer itself (tools): its sub-folders are the names.
      file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${folder}/*)
      foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child})
          get_filename_component(child_name ${child} NAME)
          file(CREATE_LINK ${child} ${view}/${child_name} SYMBOLIC)
        endif()
      endforeach()
    elseif(folder MATCHES "^platform/(packs/.+)$")
      file(MAKE_DIRECTORY ${view}/packs)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${CMAKE_MATCH_1} SYMBOLIC)
    elseif(folder MATCHES "^[^/]+/([^/]+)$")
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${CMAKE_MATCH_1} SYMBOLIC)
    endif()
  endforeach()
  # Tests of every layer use the test-support headers; the layer test
  # checks that each one only reaches layers its user may see.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/testsupport ${view}/testsupport SYMBOLIC)
endfunction()

# Remembers the layer rank of a target, for ringsift_check_links.
function(_ringsift_record_rank target)
  _ringsift_unit_of(${CMAKE_CURRENT_SOURCE_DIR} unit)
  if(NOT unit STREQUAL "")
    _ringsift_rank(${unit} rank)
    set_target_properties(${target} PROPERTIES RINGSIFT_UNIT ${unit} RINGSIFT_RANK ${rank})
    set_property(GLOBAL APPEND PROPERTY RINGSIFT_RANKED_TARGETS ${target})
  endif()
endfunction()

# ringsift_check_links(): fails the configure run when a library or test
# links a library of a higher layer, which would hand it that layer's
# headers. Called once every layer has been added.
function(ringsift_check_links)
  get_property(targets GLOBAL PROPERTY RINGSIFT_RANKED_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(rank ${target} RINGSIFT_RANK)
    get_target_property(unit ${target} RINGSIFT_UNIT)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(link_rank ${link} RINGSIFT_RANK)
        if(link_rank AND link_rank GREATER rank)
          get_target_property(link_unit ${link} RINGSIFT_UNIT)
          message(FATAL_ERROR "${target} (${unit}) links ${link} of the higher layer ${link_unit}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# ringsift_library(NAME [SHARED] SOURCES ... [DEPENDS ...])
# One library per directory, static unless SHARED; its public headers sit
# beside the sources. It passes its include view on to its users, which see
# at least as much. A library outside every layer keeps its view to itself:
# its users reach its headers through their own views.
function(ringsift_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  ringsift_include_view(view)
  _ringsift_unit_of(${CMAKE_CURRENT_SOURCE_DIR} unit)
  if(unit STREQUAL "")
    target_include_directories(${name} PRIVATE ${view})
  else()
    target_include_directories(${name} PUBLIC ${view})
  endif()
  _ringsift_record_rank(${name})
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
  ringsift_include_view(view)
  target_include_directories(${name} PRIVATE ${view})
  _ringsift_record_rank(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(RINGSIFT_TSAN)
    target_link_libraries(${name} PRIVATE tsan_support)
  endif()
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

# ringsift_fuzz_library(LIBRARY [USING DEPENDENCY...])
# LIBRARY_fuzz: the library built again from its own sources, instrumented
# for libFuzzer's coverage, with the same include view and dependencies.
# Fuzz targets link it in place of LIBRARY, so the fuzzer steers by what
# happens inside the code under test while every other target, and every
# other build, keeps the plain library. USING links the instrumented copies
# of those dependencies (made before) in place of the plain ones, for code
# under test that spans libraries. Called in the library's fuzz folder,
# where the targets its library links are visible.
function(ringsift_fuzz_library library)
  cmake_parse_arguments(ARG "" "" "USING" ${ARGN})
  get_target_property(type ${library} TYPE)
  get_target_property(sources ${library} SOURCES)
  get_target_property(source_dir ${library} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  if(type STREQUAL "SHARED_LIBRARY")
    add_library(${library}_fuzz SHARED EXCLUDE_FROM_ALL ${sources})
  else()
    add_library(${library}_fuzz STATIC EXCLUDE_FROM_ALL ${sources})
  endif()
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   COMPILE_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${library} ${property})
    if(value)
      if(property MATCHES "LINK_LIBRARIES")
        foreach(dependency IN LISTS ARG_USING)
          list(TRANSFORM value REPLACE "^${dependency}$" "${dependency}_fuzz")
        endforeach()
      endif()
      set_property(TARGET ${library}_fuzz PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${library}_fuzz PRIVATE -fsanitize=fuzzer-no-link)
endfunction()

# ringsift_fuzz_target(NAME SOURCES ... DEPENDS ...)
# A libFuzzer executable, part of the `fuzz` target. DEPENDS names the
# instrumented copy of the library under test (ringsift_fuzz_library) and
# whatever else the target needs; it must not also reach the plain library
# the copy stands for. Its seed corpus is the corpus/NAME folder beside it.
function(ringsift_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  ringsift_include_view(view)
  target_include_directories(${name} PRIVATE ${view})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(fuzz ${name})
endfunction()
