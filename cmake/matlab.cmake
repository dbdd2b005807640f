# The modules as MATLAB builds them, without MATLAB: every module, the core
# and the host layer compiled as C++17 against a stand-in mex.h with
# MATLAB's types and linked against stand-in host libraries, by g++ (linked
# as mex links, the C++ runtime static), clang with libc++ (as Xcode
# builds) and MinGW-w64 (as on Windows); the symbol versions and exports of
# the g++ modules; each module loaded, called, unloaded and loaded again,
# on Linux and under Wine.  Whole builds, half a minute each: not in the
# quick tier.  The MSVC-mode compile of every source takes seconds and is.
set(matlab_out ${PROJECT_BINARY_DIR}/matlab)
foreach(toolchain gcc clang-libc++ mingw)
  string(REPLACE "-" "_" name ${toolchain})
  string(REPLACE "+" "x" name ${name})
  add_test(NAME matlab.${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/toolchain_test.sh ${toolchain} ${matlab_out}/${toolchain})
  set_tests_properties(matlab.${name} PROPERTIES LABELS "matlab;slow" TIMEOUT 600)
endforeach()
set_tests_properties(matlab.gcc PROPERTIES FIXTURES_SETUP matlab_gcc)
set_tests_properties(matlab.mingw PROPERTIES FIXTURES_SETUP matlab_mingw)
add_test(NAME matlab.symbol_versions
         COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/symbol_versions_test.sh ${matlab_out}/gcc)
set_tests_properties(matlab.symbol_versions PROPERTIES LABELS "matlab;slow" FIXTURES_REQUIRED matlab_gcc
                                                       TIMEOUT 120)
add_test(NAME matlab.load_cycle_linux
         COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/load_cycle_test.sh gcc ${matlab_out}/gcc)
set_tests_properties(matlab.load_cycle_linux PROPERTIES LABELS "matlab;slow" FIXTURES_REQUIRED matlab_gcc
                                                        TIMEOUT 180)
add_test(NAME matlab.load_cycle_wine
         COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/load_cycle_test.sh mingw ${matlab_out}/mingw)
set_tests_properties(matlab.load_cycle_wine PROPERTIES LABELS "matlab;windows;slow" FIXTURES_REQUIRED matlab_mingw
                                                       TIMEOUT 400)
add_test(NAME matlab.msvc_syntax
         COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/msvc_syntax_test.sh ${matlab_out}/msvc)
set_tests_properties(matlab.msvc_syntax PROPERTIES LABELS "matlab" TIMEOUT 120)
# The version's one home is project() in CMakeLists.txt; Contents.m must agree.
add_test(NAME matlab.contents_version
         COMMAND ${CMAKE_COMMAND} -DCONTENTS=${PROJECT_SOURCE_DIR}/Contents.m -DVERSION=${PROJECT_VERSION}
                 -P ${PROJECT_SOURCE_DIR}/cmake/contents_version.cmake)
set_tests_properties(matlab.contents_version PROPERTIES LABELS "matlab" TIMEOUT 30)

# The modules' life in Octave: clear after a threaded call ends the
# module's threads, and a child of fork calls every threaded form and exits;
# the oct-files', and in the full tier the MEX files'.
if(HOMPOLY_MEX)
  add_test(NAME octave.lifecycle
           COMMAND ${OCTAVE_CLI} --no-gui --norc --no-history --quiet
                   ${PROJECT_SOURCE_DIR}/tests/octave/lifecycle_test.m ${HOMPOLY_MODULE_DIR})
  set_tests_properties(octave.lifecycle PROPERTIES TIMEOUT 180)
  if(HOMPOLY_FULL_TESTS)
    add_test(NAME octave.mex.lifecycle
             COMMAND ${OCTAVE_CLI} --no-gui --norc --no-history --quiet
                     ${PROJECT_SOURCE_DIR}/tests/octave/lifecycle_test.m ${HOMPOLY_MEX_DIR})
    set_tests_properties(octave.mex.lifecycle PROPERTIES TIMEOUT 180)
  endif()
endif()
