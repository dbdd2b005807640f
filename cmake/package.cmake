# Packaging: the `dist` target (the Octave package tarball in the build
# folder) and the tests of what users install: the package installed with
# pkg, and hompoly_build.m.
add_custom_target(dist
                  COMMAND ${PROJECT_SOURCE_DIR}/packaging/dist.sh ${PROJECT_BINARY_DIR}
                  COMMENT "Octave package hompoly-${PROJECT_VERSION}.tar.gz"
                  VERBATIM)

if(NOT (HOMPOLY_MEX AND HOMPOLY_TESTS))
  return()
endif()
add_test(NAME package.install COMMAND ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh)
add_test(NAME package.build_script COMMAND ${PROJECT_SOURCE_DIR}/tests/package/build_script_test.sh)
set_tests_properties(package.install package.build_script PROPERTIES LABELS package TIMEOUT 1200
                     ENVIRONMENT "${HOMPOLY_OCTAVE_ENVIRONMENT}")
