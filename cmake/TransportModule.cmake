# iom_add_product_dll(<target> FILE_NAME <name.ext> OUTPUT_DIRECTORY <dir>
#                     SOURCES <file>... [DEFINITIONS <define>...])
# A DLL that we ship beside IOManager.dll (a transport module, the TWAIN
# data source), built in the Visual Studio ABI as the DLL is, with our
# runtime in the cross build, under its own file name and extension in a
# folder of its own choosing.
function(iom_add_product_dll target)
  cmake_parse_arguments(ARG "" "FILE_NAME;OUTPUT_DIRECTORY" "SOURCES;DEFINITIONS" ${ARGN})
  get_filename_component(stem ${ARG_FILE_NAME} NAME_WE)
  get_filename_component(extension ${ARG_FILE_NAME} LAST_EXT)
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE system::kernel32)
  iom_link_runtime(${target})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${stem} SUFFIX ${extension}
    RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
endfunction()

# iom_add_transport_module(<target> FILE_NAME <name.dll> OUTPUT_DIRECTORY <dir>
#                          SOURCES <file>... [DEFINITIONS <define>...])
# A transport module: a DLL that IOManager.dll loads by its file name from
# its own folder and whose factory "CreateDevicePort" makes the port. Each
# module goes to a folder of its own choosing, so that every test or
# demonstration copies just the modules it wants beside its IOManager.dll.
function(iom_add_transport_module target)
  iom_add_product_dll(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE iomanager_interfaces)
endfunction()
