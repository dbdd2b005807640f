# Fails unless the % Version line of Contents.m (what MATLAB's ver lists)
# names VERSION, the project's version.
#   cmake -DCONTENTS=<Contents.m> -DVERSION=<x.y.z> -P cmake/contents_version.cmake
file(STRINGS ${CONTENTS} lines LIMIT_COUNT 2)
list(GET lines 1 line)
if(NOT line MATCHES "^% Version ([0-9.]+) [0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "the second line of ${CONTENTS} must read '% Version ${VERSION} dd-mmm-yyyy', not '${line}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CONTENTS} says version ${CMAKE_MATCH_1}; CMakeLists.txt says ${VERSION}")
endif()
message(STATUS "Contents.m: version ${VERSION}")
