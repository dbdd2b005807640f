# The worked example: the moment relaxation of a form on the unit sphere,
# written in the SDPA format and solved by CSDP, on forms whose minimum is
# known.  Without csdp on the path the test reports it missing and fails.
if(HOMPOLY_MEX AND HOMPOLY_TESTS)
  find_program(HOMPOLY_CSDP csdp)
  if(NOT HOMPOLY_CSDP)
    message(WARNING "csdp not found (scripts/setup.sh installs coinor-csdp); example.sphere_relaxation will fail")
    set(HOMPOLY_CSDP csdp)
  endif()
  add_test(NAME example.sphere_relaxation
           COMMAND ${HOMPOLY_OCTAVE} --eval
                   "addpath ('${HOMPOLY_MEX_DIR}', '${PROJECT_SOURCE_DIR}/examples'); demo_sphere_relaxation ('${HOMPOLY_CSDP}')")
endif()
