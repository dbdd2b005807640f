# Robustness tests of the built modules: the hostile-input matrix (one test
# per module, skipped while the module is not built), the memory loop, and
# one valgrind memcheck session over every module's Octave tests and the
# hostile matrix.
if(NOT (HOMPOLY_MEX AND HOMPOLY_TESTS))
  return()
endif()

set(hompoly_octave ${OCTAVE_CLI} --no-gui --norc --no-history --quiet)
foreach(m IN LISTS HOMPOLY_MODULES)
  add_test(NAME hostile.${m}
           COMMAND ${hompoly_octave} ${PROJECT_SOURCE_DIR}/scripts/hostile_inputs.m ${HOMPOLY_MEX_DIR} ${m})
  set_tests_properties(hostile.${m} PROPERTIES LABELS hostile SKIP_RETURN_CODE 77)
endforeach()

add_test(NAME memory.loop
         COMMAND ${hompoly_octave} ${PROJECT_SOURCE_DIR}/scripts/memory_loop.m ${HOMPOLY_MEX_DIR}
                 ${HOMPOLY_MODULES})
set_tests_properties(memory.loop PROPERTIES LABELS memory SKIP_RETURN_CODE 77)

find_program(VALGRIND valgrind)
option(HOMPOLY_VALGRIND_TESTS "Run the Octave tests under valgrind memcheck" ON)
if(HOMPOLY_VALGRIND_TESTS AND VALGRIND)
  add_test(NAME valgrind.octave
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/valgrind_octave.sh ${HOMPOLY_MEX_DIR} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR}/canary ${HOMPOLY_MODULES})
  set_tests_properties(valgrind.octave PROPERTIES LABELS valgrind TIMEOUT 3000)
endif()
