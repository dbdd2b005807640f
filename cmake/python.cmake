# The Python package: its extension built on the hompoly library beside the
# package's Python files in ${HOMPOLY_PYTHON_DIR}, tested by pytest.  Needs
# Debian's python3 with python3-dev, python3-pybind11, python3-numpy,
# python3-scipy and python3-pytest; skipped with a notice when missing.
find_program(HOMPOLY_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HOMPOLY_PYTHON)
  find_program(HOMPOLY_PYTHON python3)
endif()
execute_process(COMMAND ${HOMPOLY_PYTHON} -m pybind11 --cmakedir OUTPUT_VARIABLE pybind11_cmakedir
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE pybind11_missing)
if(pybind11_missing)
  message(STATUS "hompoly: no pybind11 for ${HOMPOLY_PYTHON}; the Python package is not built")
  return()
endif()
set(Python_EXECUTABLE ${HOMPOLY_PYTHON})
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG REQUIRED PATHS ${pybind11_cmakedir} NO_DEFAULT_PATH)

set(HOMPOLY_PYTHON_DIR ${PROJECT_BINARY_DIR}/python)
pybind11_add_module(hompoly_python ${PROJECT_SOURCE_DIR}/python/src/module.cpp
                    ${PROJECT_SOURCE_DIR}/python/src/host.cpp)
target_link_libraries(hompoly_python PRIVATE hompoly)
target_compile_options(hompoly_python PRIVATE ${HOMPOLY_WARNINGS})
set_target_properties(hompoly_python PROPERTIES OUTPUT_NAME _core
                      LIBRARY_OUTPUT_DIRECTORY ${HOMPOLY_PYTHON_DIR}/hompoly)
file(GLOB hompoly_python_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/hompoly/*)
foreach(f IN LISTS hompoly_python_files)
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${HOMPOLY_PYTHON_DIR}/hompoly/${name} COPYONLY)
endforeach()

# The distribution's metadata, from which the package reads its version.
file(GLOB hompoly_python_metadata ${HOMPOLY_PYTHON_DIR}/hompoly-*.dist-info)
if(hompoly_python_metadata)
  file(REMOVE_RECURSE ${hompoly_python_metadata})
endif()
file(WRITE ${HOMPOLY_PYTHON_DIR}/hompoly-${PROJECT_VERSION}.dist-info/METADATA
     "Metadata-Version: 2.1\nName: hompoly\nVersion: ${PROJECT_VERSION}\n")

if(HOMPOLY_TESTS)
  add_test(NAME python.pytest
           COMMAND ${HOMPOLY_PYTHON} -m pytest -q -p no:cacheprovider --doctest-modules
                   ${HOMPOLY_PYTHON_DIR}/hompoly ${PROJECT_SOURCE_DIR}/python/tests
           WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(python.pytest PROPERTIES
                       ENVIRONMENT "PYTHONPATH=${HOMPOLY_PYTHON_DIR};HOMPOLY_MODULE_DIR=${HOMPOLY_MODULE_DIR}")
  # Results beyond a memory cgroup's limit and beyond ulimit -v: refused
  # or answered, never killed.
  add_test(NAME python.memory.cgroup
           COMMAND ${PROJECT_SOURCE_DIR}/tests/in_cgroup.sh 3000000000 300 ${HOMPOLY_PYTHON}
                   ${PROJECT_SOURCE_DIR}/python/tests/memory_limits.py cgroup)
  add_test(NAME python.memory.ulimit
           COMMAND sh -c "ulimit -v 3000000 && exec timeout 120 \"$@\"" sh ${HOMPOLY_PYTHON}
                   ${PROJECT_SOURCE_DIR}/python/tests/memory_limits.py ulimit)
  set_tests_properties(python.memory.cgroup python.memory.ulimit PROPERTIES
                       ENVIRONMENT "PYTHONPATH=${HOMPOLY_PYTHON_DIR}" LABELS "memory;slow" SKIP_RETURN_CODE 77
                       RUN_SERIAL TRUE TIMEOUT 330)
  add_test(NAME python.version COMMAND ${HOMPOLY_PYTHON} -c "import hompoly; print(hompoly.__version__)")
  set_tests_properties(python.version PROPERTIES ENVIRONMENT "PYTHONPATH=${HOMPOLY_PYTHON_DIR}"
                       PASS_REGULAR_EXPRESSION "^${PROJECT_VERSION}\n$")
  # The install users run, from the python folder, built by
  # pip against the repository's core (slow: compiles the core once more).
  add_test(NAME python.install
           COMMAND ${PROJECT_SOURCE_DIR}/python/tests/install_check.sh ${HOMPOLY_PYTHON}
                   ${PROJECT_SOURCE_DIR}/python)
  set_tests_properties(python.install PROPERTIES LABELS package)
endif()

if(HOMPOLY_BENCH)
  add_custom_target(python_bench
                    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${HOMPOLY_PYTHON_DIR}
                            ${HOMPOLY_PYTHON} -P ${PROJECT_SOURCE_DIR}/python/bench.py
                    DEPENDS hompoly_python USES_TERMINAL)
endif()
