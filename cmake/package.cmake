# Packaging: the `dist` target (the Octave package tarball in the build
# folder) and the tests of what users install: the examples in every
# module's help, the package installed with pkg, and hompoly_build.m.
add_custom_target(dist
                  COMMAND ${PROJECT_SOURCE_DIR}/packaging/dist.sh ${PROJECT_BINARY_DIR}
                  COMMENT "Octave package hompoly-${PROJECT_VERSION}.tar.gz"
                  VERBATIM)

if(HOMPOLY_TESTS)
  find_program(OCTAVE_CLI octave-cli REQUIRED)
  set(octave_run ${OCTAVE_CLI} --no-gui --norc --no-history --quiet)
  add_test(NAME doctest.runner
           COMMAND ${octave_run} ${PROJECT_SOURCE_DIR}/scripts/run_octave_tests.m
                   ${PROJECT_SOURCE_DIR}/scripts run_doctests)
  if(HOMPOLY_MEX)
    foreach(m IN LISTS HOMPOLY_PRESENT_MODULES)
      add_test(NAME doctest.${m}
               COMMAND ${octave_run} --eval
                       "addpath ('${HOMPOLY_MEX_DIR}', '${PROJECT_SOURCE_DIR}/scripts'); exit (! run_doctests ('${m}'))")
    endforeach()
  endif()
  add_test(NAME package.install COMMAND ${PROJECT_SOURCE_DIR}/scripts/package_test.sh)
  add_test(NAME package.build_script COMMAND ${PROJECT_SOURCE_DIR}/scripts/build_script_test.sh)
  set_tests_properties(package.install package.build_script PROPERTIES LABELS package TIMEOUT 1200)
endif()
