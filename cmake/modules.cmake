# HOMPOLY_MODULES: the modules listed in mex/modules.txt, each checked to
# have its body, its two entries and its help file.  The one reading of the
# list outside MATLAB: the build includes this file, and the shell scripts
# run it as
#   cmake -P cmake/modules.cmake
# which prints the names, one a line.
get_filename_component(hompoly_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(hompoly_module_list ${hompoly_root}/mex/modules.txt)
file(STRINGS ${hompoly_module_list} HOMPOLY_MODULES REGEX "^[A-Za-z]")
foreach(m IN LISTS HOMPOLY_MODULES)
  foreach(file mex/${m}.hpp mex/${m}.cpp mex/${m}.m octave/${m}.cpp)
    if(NOT EXISTS ${hompoly_root}/${file})
      message(FATAL_ERROR "module ${m} is listed in ${hompoly_module_list} but has no ${file}")
    endif()
  endforeach()
endforeach()
if(CMAKE_SCRIPT_MODE_FILE)
  foreach(m IN LISTS HOMPOLY_MODULES)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${m})
  endforeach()
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${hompoly_module_list})
endif()
