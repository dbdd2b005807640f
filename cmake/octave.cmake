# Octave modules, in two faces on the one core: an oct-file per module
# (Octave's own interface, octave/) in ${HOMPOLY_MODULE_DIR}, what Octave
# users get, and a MEX file per module (mex/, compiled against Octave's
# mex.h) in ${HOMPOLY_MEX_DIR}.  Each folder holds the help files beside the
# modules, the toolbox's Contents.m and the installation check, and is named
# hompoly, the name `help hompoly` looks for.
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

set(HOMPOLY_MODULE_DIR ${PROJECT_BINARY_DIR}/hompoly)
set(HOMPOLY_MEX_DIR ${PROJECT_BINARY_DIR}/mex/hompoly)
foreach(dir ${HOMPOLY_MODULE_DIR} ${HOMPOLY_MEX_DIR})
  file(MAKE_DIRECTORY ${dir})
  configure_file(${PROJECT_SOURCE_DIR}/Contents.m ${dir}/Contents.m COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/tests/hompoly_test.m ${dir}/hompoly_test.m COPYONLY)
  foreach(m IN LISTS HOMPOLY_MODULES)
    configure_file(${PROJECT_SOURCE_DIR}/mex/${m}.m ${dir}/${m}.m COPYONLY)
  endforeach()
endforeach()

# The two hosts: the MEX one and the Octave-native one.
add_library(hompoly_host STATIC ${PROJECT_SOURCE_DIR}/mex/host.cpp)
target_include_directories(hompoly_host PUBLIC ${PROJECT_SOURCE_DIR}/mex)
add_library(hompoly_oct_host STATIC ${PROJECT_SOURCE_DIR}/octave/host.cpp)
target_include_directories(hompoly_oct_host PUBLIC ${PROJECT_SOURCE_DIR}/octave ${PROJECT_SOURCE_DIR}/mex)
foreach(host hompoly_host hompoly_oct_host)
  target_include_directories(${host} SYSTEM PUBLIC ${octave_includes})
  target_link_libraries(${host} PUBLIC hompoly)
  target_compile_options(${host} PRIVATE ${HOMPOLY_WARNINGS})
endforeach()

# Module `target` of `host`, the file `name`.`suffix` in `dir`, from the
# remaining arguments, its sources.
function(hompoly_octave_module target name host suffix dir)
  add_library(${target} MODULE ${ARGN})
  target_link_libraries(${target} PRIVATE ${host})
  target_link_directories(${target} PRIVATE ${octave_libdir})
  target_link_libraries(${target} PRIVATE ${octave_libs})
  target_compile_options(${target} PRIVATE ${HOMPOLY_WARNINGS})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${suffix} OUTPUT_NAME ${name}
                        LIBRARY_OUTPUT_DIRECTORY ${dir})
endfunction()
# A MEX file `name` from `sources`, built into the MEX folder.
function(hompoly_mex name)
  hompoly_octave_module(${name}_mex ${name} hompoly_host .mex ${HOMPOLY_MEX_DIR} ${ARGN})
endfunction()
# An oct-file `name` from `sources`, built into the module folder; on Linux
# exporting its installer alone (octave/exports.map): a module's calls use
# its own worker threads, which end as it unloads.
function(hompoly_oct name)
  hompoly_octave_module(${name} ${name} hompoly_oct_host .oct ${HOMPOLY_MODULE_DIR} ${ARGN})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(map ${PROJECT_SOURCE_DIR}/octave/exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${map})
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  endif()
endfunction()

# `modules`: the oct-files and their help, all the demo needs; `mex_modules`
# the MEX files.
add_custom_target(modules)
add_custom_target(mex_modules ALL)
foreach(m IN LISTS HOMPOLY_MODULES)
  hompoly_oct(${m} ${PROJECT_SOURCE_DIR}/octave/${m}.cpp)
  hompoly_mex(${m} ${PROJECT_SOURCE_DIR}/mex/${m}.cpp)
  add_dependencies(modules ${m})
  add_dependencies(mex_modules ${m}_mex)
endforeach()

# The Octave tests of a face, `face` in the test names, of the modules in
# `dir`: every module's %! tests and help examples, and the installation
# check.  The oct-files' always; the MEX files' in the full tier.
function(hompoly_face_tests face dir)
  foreach(m IN LISTS HOMPOLY_MODULES)
    add_test(NAME octave${face}.${m}
             COMMAND ${HOMPOLY_OCTAVE} ${PROJECT_SOURCE_DIR}/tests/octave/run_octave_tests.m ${dir} ${m})
    add_test(NAME doctest${face}.${m}
             COMMAND ${HOMPOLY_OCTAVE} --eval
                     "pkg load doctest; addpath ('${dir}'); [passed, total] = doctest ('${m}'); exit (total == 0 || passed < total)")
  endforeach()
  add_test(NAME octave${face}.hompoly_test COMMAND ${HOMPOLY_OCTAVE} --eval "addpath ('${dir}'); hompoly_test")
endfunction()
if(HOMPOLY_TESTS)
  hompoly_face_tests("" ${HOMPOLY_MODULE_DIR})
  if(HOMPOLY_FULL_TESTS)
    hompoly_face_tests(".mex" ${HOMPOLY_MEX_DIR})
  endif()
endif()

# The demo, written for MATLAB and Octave alike, run in Octave.
if(HOMPOLY_TESTS)
  add_test(NAME demo.hompoly_demo
           COMMAND ${HOMPOLY_OCTAVE} --eval
                   "addpath ('${HOMPOLY_MODULE_DIR}', '${PROJECT_SOURCE_DIR}/examples'); hompoly_demo")
endif()

# A module that leaks on purpose, for the valgrind test's proof that it sees
# a module's leaks; built outside the module folder, so that nobody calls it.
if(HOMPOLY_TESTS)
  hompoly_mex(leak_canary ${PROJECT_SOURCE_DIR}/tests/valgrind/leak_canary.cpp)
  set_target_properties(leak_canary_mex PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/canary)
endif()

# The bench-only module, in both faces: creates and fills outputs of given
# shapes, the floor against which every module's time is reported.
if(HOMPOLY_BENCH)
  hompoly_oct(bench_floor ${PROJECT_SOURCE_DIR}/bench/bench_floor_oct.cpp)
  hompoly_mex(bench_floor ${PROJECT_SOURCE_DIR}/bench/bench_floor.cpp)
endif()
