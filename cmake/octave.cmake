# Octave modules: one MEX file per module, compiled against Octave's mex.h,
# with its help file beside it in ${HOMPOLY_MEX_DIR}, and the toolbox's
# Contents.m and installation check.  The folder is named hompoly, the name
# `help hompoly` looks for.
# HOMPOLY_OCTAVE is the Octave command line of every test; the shell
# scripts take it from ${PROJECT_BINARY_DIR}/octave.sh or, run by ctest,
# from the variable HOMPOLY_OCTAVE_ENVIRONMENT sets.
find_program(MKOCTFILE mkoctfile REQUIRED)
find_program(OCTAVE_CLI octave-cli REQUIRED)
set(HOMPOLY_OCTAVE ${OCTAVE_CLI} --no-gui --norc --no-history --quiet)
list(JOIN HOMPOLY_OCTAVE " " hompoly_octave_line)
set(HOMPOLY_OCTAVE_ENVIRONMENT "HOMPOLY_OCTAVE=${hompoly_octave_line}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/octave.sh
     CONTENT "#!/bin/sh\n# Octave as the tests run it.\nexec ${hompoly_octave_line} \"$@\"\n")
file(CHMOD ${PROJECT_BINARY_DIR}/octave.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(hompoly_mkoctfile var flag)
  execute_process(COMMAND ${MKOCTFILE} -p ${flag} OUTPUT_VARIABLE out
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  separate_arguments(out UNIX_COMMAND "${out}")
  set(${var} ${out} PARENT_SCOPE)
endfunction()
hompoly_mkoctfile(octave_incflags INCFLAGS)
hompoly_mkoctfile(octave_libdir OCTLIBDIR)
hompoly_mkoctfile(octave_libs OCTAVE_LIBS)
set(octave_includes)
foreach(flag IN LISTS octave_incflags)
  string(REGEX REPLACE "^-I" "" dir "${flag}")
  list(APPEND octave_includes ${dir})
endforeach()

set(HOMPOLY_MEX_DIR ${PROJECT_BINARY_DIR}/hompoly)
file(MAKE_DIRECTORY ${HOMPOLY_MEX_DIR})
configure_file(${PROJECT_SOURCE_DIR}/Contents.m ${HOMPOLY_MEX_DIR}/Contents.m COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/tests/hompoly_test.m ${HOMPOLY_MEX_DIR}/hompoly_test.m COPYONLY)

add_library(hompoly_host STATIC ${PROJECT_SOURCE_DIR}/mex/host.cpp)
target_include_directories(hompoly_host PUBLIC ${PROJECT_SOURCE_DIR}/mex)
target_include_directories(hompoly_host SYSTEM PUBLIC ${octave_includes})
target_link_libraries(hompoly_host PUBLIC hompoly)
target_compile_options(hompoly_host PRIVATE ${HOMPOLY_WARNINGS})

# A MEX file `name` from `sources`, built into the module directory.
function(hompoly_mex name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE hompoly_host)
  target_link_directories(${name} PRIVATE ${octave_libdir})
  target_link_libraries(${name} PRIVATE ${octave_libs})
  target_compile_options(${name} PRIVATE ${HOMPOLY_WARNINGS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
                        LIBRARY_OUTPUT_DIRECTORY ${HOMPOLY_MEX_DIR})
endfunction()

# `modules`: the MEX files and their help, all the demo needs.
add_custom_target(modules)
foreach(m IN LISTS HOMPOLY_MODULES)
  add_dependencies(modules ${m})
  set(dir ${PROJECT_SOURCE_DIR}/mex)
  hompoly_mex(${m} ${dir}/${m}.cpp)
  configure_file(${dir}/${m}.m ${HOMPOLY_MEX_DIR}/${m}.m COPYONLY)
  if(HOMPOLY_TESTS)
    add_test(NAME octave.${m}
             COMMAND ${HOMPOLY_OCTAVE} ${PROJECT_SOURCE_DIR}/tests/octave/run_octave_tests.m ${HOMPOLY_MEX_DIR} ${m})
  endif()
endforeach()

# The installation check and the demo, both written for MATLAB and Octave
# alike, run in Octave.
if(HOMPOLY_TESTS)
  add_test(NAME octave.hompoly_test
           COMMAND ${HOMPOLY_OCTAVE} --eval "addpath ('${HOMPOLY_MEX_DIR}'); hompoly_test")
  add_test(NAME demo.hompoly_demo
           COMMAND ${HOMPOLY_OCTAVE} --eval
                   "addpath ('${HOMPOLY_MEX_DIR}', '${PROJECT_SOURCE_DIR}/examples'); hompoly_demo")
endif()

# A module that leaks on purpose, for the valgrind test's proof that it sees
# a module's leaks; built outside the module folder, so that nobody calls it.
if(HOMPOLY_TESTS)
  hompoly_mex(leak_canary ${PROJECT_SOURCE_DIR}/tests/valgrind/leak_canary.cpp)
  set_target_properties(leak_canary PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/canary)
endif()

# The bench-only module: creates and fills outputs of given shapes, the
# floor against which every module's time is reported.
if(HOMPOLY_BENCH)
  hompoly_mex(bench_floor ${PROJECT_SOURCE_DIR}/bench/bench_floor.cpp)
endif()
