# Robustness tests of the built modules: the hostile-input matrix (one test
# per module, skipped while the module is not built), the memory loop (one
# per module),
# calls at the edge of memory, Ctrl-C during long calls, and one valgrind
# memcheck session over every module's Octave tests and the hostile matrix.
if(NOT (HOMPOLY_MEX AND HOMPOLY_TESTS))
  return()
endif()

set(hompoly_octave ${HOMPOLY_OCTAVE})
# The faces the hostile matrix, the memory loop and Ctrl-C run against,
# each a test-name suffix and its folder: the oct-files always, the MEX
# files too in the full tier.
set(hompoly_faces "|${HOMPOLY_MODULE_DIR}")
if(HOMPOLY_FULL_TESTS)
  list(APPEND hompoly_faces ".mex|${HOMPOLY_MEX_DIR}")
endif()
foreach(face IN LISTS hompoly_faces)
  string(REPLACE "|" ";" face ${face})
  list(GET face 0 suffix)
  list(GET face 1 dir)
  foreach(m IN LISTS HOMPOLY_MODULES)
    add_test(NAME hostile${suffix}.${m}
             COMMAND ${hompoly_octave} ${PROJECT_SOURCE_DIR}/tests/octave/hostile_inputs.m ${dir} ${m})
    set_tests_properties(hostile${suffix}.${m} PROPERTIES LABELS hostile SKIP_RETURN_CODE 77)
    add_test(NAME memory.loop${suffix}.${m}
             COMMAND ${hompoly_octave} ${PROJECT_SOURCE_DIR}/tests/octave/memory_loop.m ${dir} ${m})
    set_tests_properties(memory.loop${suffix}.${m} PROPERTIES LABELS memory SKIP_RETURN_CODE 77)
  endforeach()
  # Ctrl-C during long calls, on 1, 4 and all threads, under an
  # address-space limit: the calls take a few GB.
  add_test(NAME interrupt.ctrl_c${suffix}
           COMMAND sh -c "ulimit -v 8000000 && exec \"$@\"" sh ${hompoly_octave}
                   ${PROJECT_SOURCE_DIR}/tests/octave/interrupt_test.m ${dir} exporows exporows_ranks
                   monorank monorank_rows pairweave pairweave_sparse kronmask orbitmean_1 orbitmean_4
                   orbitmean_all orbitmean_many1 orbitmean_many4 orbitmean_manyall)
  set_tests_properties(interrupt.ctrl_c${suffix} PROPERTIES LABELS memory SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                                                           TIMEOUT 600)
endforeach()

# The two faces side by side: the same outputs, error identifiers and
# messages on the hostile table and on brute-force cases.
add_test(NAME faces.agree
         COMMAND ${hompoly_octave} ${PROJECT_SOURCE_DIR}/tests/octave/faces_agree.m ${HOMPOLY_MODULE_DIR}
                 ${HOMPOLY_MEX_DIR} ${HOMPOLY_MODULES})
set_tests_properties(faces.agree PROPERTIES LABELS hostile TIMEOUT 600)

# Calls at the edge of memory and huge inputs, under a 6 GB address-space
# limit; one at a time, as the calls take a few GB each, and slow (half a
# minute), so not in the quick tier.  Its edge is results that fit once but
# not twice, as Octave holds a MEX file's: the MEX files'.
add_test(NAME memory.limits
         COMMAND sh -c "ulimit -v 6000000 && exec \"$@\"" sh ${hompoly_octave}
                 ${PROJECT_SOURCE_DIR}/tests/octave/memory_limits.m ${HOMPOLY_MEX_DIR})
set_tests_properties(memory.limits PROPERTIES LABELS "memory;slow" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 600)

# Results beyond a memory cgroup's limit (3 GB, far below MemAvailable),
# refused or answered, never killed, by either face; skipped where no
# cgroup can be made.
foreach(face IN LISTS hompoly_faces ITEMS ".mex|${HOMPOLY_MEX_DIR}")
  string(REPLACE "|" ";" face ${face})
  list(GET face 0 suffix)
  list(GET face 1 dir)
  if(NOT TEST memory.cgroup${suffix})
    add_test(NAME memory.cgroup${suffix}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/in_cgroup.sh 3000000000 300 ${hompoly_octave}
                     ${PROJECT_SOURCE_DIR}/tests/octave/memory_cgroup.m ${dir})
    set_tests_properties(memory.cgroup${suffix} PROPERTIES LABELS "memory;slow" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                                                           TIMEOUT 330)
  endif()
endforeach()

# The first threaded call of a fresh session near an address-space limit,
# where the threads' stacks and malloc arenas count.
foreach(k 1 2 3)
  add_test(NAME memory.first_call.${k}
           COMMAND sh -c "ulimit -v 3000000 && exec timeout 120 \"$@\"" sh ${hompoly_octave}
                   ${PROJECT_SOURCE_DIR}/tests/octave/memory_first_call.m ${HOMPOLY_MODULE_DIR} ${k})
  set_tests_properties(memory.first_call.${k} PROPERTIES LABELS "memory;slow" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                                                         TIMEOUT 150)
endforeach()


# The same for the Python face: KeyboardInterrupt within half a second,
# under the same address-space limit (its calls take up to 3.2 GB).
if(TARGET hompoly_python)
  add_test(NAME interrupt.ctrl_c_python
           COMMAND sh -c "ulimit -v 8000000 && exec \"$@\"" sh ${HOMPOLY_PYTHON}
                   ${PROJECT_SOURCE_DIR}/python/tests/ctrl_c.py)
  set_tests_properties(interrupt.ctrl_c_python PROPERTIES LABELS memory RUN_SERIAL TRUE TIMEOUT 300
                       ENVIRONMENT "PYTHONPATH=${HOMPOLY_PYTHON_DIR}")
endif()

find_program(VALGRIND valgrind)
option(HOMPOLY_VALGRIND_TESTS "Run the Octave tests under valgrind memcheck" ON)
if(HOMPOLY_VALGRIND_TESTS AND VALGRIND)
  add_test(NAME valgrind.octave
           COMMAND ${PROJECT_SOURCE_DIR}/tests/valgrind/valgrind_octave.sh ${HOMPOLY_MODULE_DIR} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR}/canary ${HOMPOLY_MODULES})
  set_tests_properties(valgrind.octave PROPERTIES LABELS valgrind TIMEOUT 3000
                       ENVIRONMENT "${HOMPOLY_OCTAVE_ENVIRONMENT}")
endif()
