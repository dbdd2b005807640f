# The libFuzzer targets (fuzz/), built by clang as a project of their own
# when clang with its fuzzer runtime is at hand, and two tests of each: a
# replay of the seeds in fuzz/corpus/<target>, and a brief run that mutates
# them and what earlier runs found (label fuzz); both in the full tier alone
# (HOMPOLY_FULL_TESTS).
if(NOT (HOMPOLY_TESTS AND HOMPOLY_FULL_TESTS))
  return()
endif()
find_program(HOMPOLY_FUZZ_CXX NAMES clang++ clang++-14)
set(hompoly_fuzz_default OFF)
if(HOMPOLY_FUZZ_CXX)
  set(probe ${PROJECT_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe}
       "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${HOMPOLY_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${probe}
                          -o ${PROJECT_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
  if(probe_status EQUAL 0)
    set(hompoly_fuzz_default ON)
  endif()
endif()
option(HOMPOLY_FUZZ "Build the libFuzzer targets with clang and run each briefly as a test"
       ${hompoly_fuzz_default})
if(NOT HOMPOLY_FUZZ)
  return()
endif()

include(ExternalProject)
set(fuzz_bin ${PROJECT_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzz_targets
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${fuzz_bin}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${HOMPOLY_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# One target per fuzz/fuzz_<name>.cpp.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
set(fuzz_targets)
foreach(source IN LISTS fuzz_sources)
  get_filename_component(t ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" t ${t})
  list(APPEND fuzz_targets ${t})
endforeach()
foreach(t IN LISTS fuzz_targets)
  # New inputs go to the build tree; the seeds in the source tree are only read.
  file(MAKE_DIRECTORY ${fuzz_bin}/corpus/${t} ${fuzz_bin}/artifacts)
  add_test(NAME fuzz.${t}
           COMMAND ${fuzz_bin}/fuzz_${t} -max_total_time=5 -timeout=10 -rss_limit_mb=2048
                   -print_final_stats=1 -artifact_prefix=${fuzz_bin}/artifacts/${t}-
                   ${fuzz_bin}/corpus/${t} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${t})
  set_tests_properties(fuzz.${t} PROPERTIES LABELS fuzz)
  add_test(NAME fuzz_seeds.${t}
           COMMAND ${fuzz_bin}/fuzz_${t} -runs=0 -timeout=10 -rss_limit_mb=2048
                   -artifact_prefix=${fuzz_bin}/artifacts/${t}- ${PROJECT_SOURCE_DIR}/fuzz/corpus/${t})
endforeach()
