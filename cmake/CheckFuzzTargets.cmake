# cmake -DSOURCE_DIR=<source tree> -P CheckFuzzTargets.cmake
# Every libFuzzer entry point in a fuzz/ folder must reach `make fuzz` and
# scripts/fuzz: its folder joins the build in the fuzz configuration only,
# it is a ringsift_fuzz_target named <library>_<source name> (so it lands in
# build-fuzz/fuzz/), it has seeds to start from (fuzz/corpus/<target>) and
# the README's fuzz paragraph names it. Reads files only: no compiler needed.

set(errors "")
file(READ ${SOURCE_DIR}/README.md readme)
file(GLOB_RECURSE sources ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/KRUAF/*.cpp ${SOURCE_DIR}/app/*.cpp)
list(FILTER sources INCLUDE REGEX "/fuzz/[^/]+\\.cpp$")
list(SORT sources)
if(NOT sources)
  message(FATAL_ERROR "no fuzz targets under ${SOURCE_DIR}")
endif()
foreach(source IN LISTS sources)
  file(READ ${source} text)
  if(NOT text MATCHES "LLVMFuzzerTestOneInput")
    continue()
  endif()
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(library_dir ${folder} DIRECTORY)
  get_filename_component(library ${library_dir} NAME)
  set(target ${library}_${stem})

  file(READ ${folder}/CMakeLists.txt rules)
  if(rules MATCHES "add_executable\\(")
    string(APPEND errors "${folder}/CMakeLists.txt: add_executable; use ringsift_fuzz_target\n")
  endif()
  if(NOT rules MATCHES "ringsift_fuzz_target\\(" OR NOT rules MATCHES "[ (_}]${stem}[ )\n]")
    string(APPEND errors "${target}: no ringsift_fuzz_target for ${stem}.cpp\n")
  endif()
  file(READ ${library_dir}/CMakeLists.txt parent)
  if(NOT parent MATCHES "if\\(RINGSIFT_FUZZ\\)[ \n]*add_subdirectory\\(fuzz\\)")
    string(APPEND errors "${library_dir}/CMakeLists.txt: fuzz/ not added under if(RINGSIFT_FUZZ)\n")
  endif()
  file(GLOB seeds ${folder}/corpus/${target}/*)
  if(NOT seeds)
    string(APPEND errors "${target}: no seeds in ${folder}/corpus/${target}\n")
  endif()
  if(NOT readme MATCHES "`${target}`")
    string(APPEND errors "${target}: not named in README.md\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "${errors}")
endif()
