# HOMPOLY_MODULES: the modules listed in mex/modules.txt, each checked to
# have its entry and its help file.
set(hompoly_module_list ${PROJECT_SOURCE_DIR}/mex/modules.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${hompoly_module_list})
file(STRINGS ${hompoly_module_list} HOMPOLY_MODULES REGEX "^[A-Za-z]")
foreach(m IN LISTS HOMPOLY_MODULES)
  foreach(file ${m}.cpp ${m}.m)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/mex/${file})
      message(FATAL_ERROR "module ${m} is listed in ${hompoly_module_list} but has no mex/${file}")
    endif()
  endforeach()
endforeach()
