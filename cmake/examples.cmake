# The worked examples: moment relaxations written in the SDPA format and
# solved by CSDP, of forms on the unit sphere whose minimum is known and of
# polynomials on a ball cut by a half-space, checked against a local
# search.  Without csdp on the path the tests report it missing and fail.
if(HOMPOLY_MEX AND HOMPOLY_TESTS)
  find_program(HOMPOLY_CSDP csdp)
  if(NOT HOMPOLY_CSDP)
    message(WARNING "csdp not found (scripts/setup.sh installs coinor-csdp); the example tests will fail")
    set(HOMPOLY_CSDP csdp)
  endif()
  foreach(example sphere_relaxation constrained_relaxation)
    add_test(NAME example.${example}
             COMMAND ${HOMPOLY_OCTAVE} --eval
                     "addpath ('${HOMPOLY_MODULE_DIR}', '${PROJECT_SOURCE_DIR}/examples'); demo_${example} ('${HOMPOLY_CSDP}')")
    set_tests_properties(example.${example} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
