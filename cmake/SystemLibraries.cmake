# The system DLLs that the product imports. In the cross build they are
# Wine's PE import libraries (found only by full path: Visual Studio mode
# looks for *.lib); with Visual Studio, its own import libraries by name.
# iom_link_runtime(<target>) gives a DLL its runtime and entry point.
foreach(dll kernel32 shell32 user32 ucrtbase ws2_32 version)
  add_library(system::${dll} INTERFACE IMPORTED)
  if(IOMANAGER_OWN_RUNTIME)
    set_target_properties(system::${dll} PROPERTIES
      INTERFACE_LINK_LIBRARIES ${WINE_IMPORT_LIBRARIES}/lib${dll}.a)
  elseif(NOT dll STREQUAL "ucrtbase")
    set_target_properties(system::${dll} PROPERTIES INTERFACE_LINK_LIBRARIES ${dll}.lib)
  endif()
endforeach()

function(iom_link_runtime target)
  if(IOMANAGER_OWN_RUNTIME)
    target_link_libraries(${target} PRIVATE iom_runtime)
  endif()
endfunction()
