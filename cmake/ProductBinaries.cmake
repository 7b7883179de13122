# product-binaries.txt in the build folder: every DLL (whatever its suffix)
# and program that this build links, one path a line. The outer build's
# checks of what the binaries carry read it (tests/imports), so that a new
# binary is checked without a word in the tests. Included last, once every
# folder has made its targets.
function(iom_collect_binaries directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      set_property(GLOBAL APPEND PROPERTY iom_binaries "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    iom_collect_binaries(${subdirectory})
  endforeach()
endfunction()

iom_collect_binaries(${CMAKE_SOURCE_DIR})
get_property(binaries GLOBAL PROPERTY iom_binaries)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/product-binaries.txt
  CONTENT "$<JOIN:${binaries},\n>\n")
