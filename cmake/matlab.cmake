# The modules as MATLAB builds them, without MATLAB: every module, the core
# and the host layer compiled as C++17 against a stand-in mex.h with
# MATLAB's types, by g++ (the C++ runtime linked statically, as on Linux),
# clang with libc++ (as Xcode builds) and MinGW-w64 (as on Windows); and the
# symbol versions of the statically linked modules.  Whole builds, half a
# minute each: not in the quick tier.
set(matlab_out ${PROJECT_BINARY_DIR}/matlab)
foreach(toolchain gcc clang-libc++ mingw)
  string(REPLACE "-" "_" name ${toolchain})
  string(REPLACE "+" "x" name ${name})
  add_test(NAME matlab.${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/toolchain_test.sh ${toolchain} ${matlab_out}/${toolchain})
  set_tests_properties(matlab.${name} PROPERTIES LABELS "matlab;slow")
endforeach()
set_tests_properties(matlab.gcc PROPERTIES FIXTURES_SETUP matlab_gcc)
add_test(NAME matlab.symbol_versions
         COMMAND ${PROJECT_SOURCE_DIR}/tests/matlab/symbol_versions_test.sh ${matlab_out}/gcc)
set_tests_properties(matlab.symbol_versions PROPERTIES LABELS "matlab;slow" FIXTURES_REQUIRED matlab_gcc)
