# The installed package, as the build in the Visual Studio ABI makes it:
# Visual Studio installs from its own build, the cross build's install (of
# build/mingw) runs this one of its inner build and adds the mingw-w64
# import library. A prefix then holds
#   bin/IOManager.dll
#   lib/IOManager.lib, lib/libIOManager.dll.a (cross build only)
#   lib/IOManager.pdb         its debug symbols, for reading a crash dump
#   include/iomanager/        the class and the three interfaces
#   lib/cmake/IOManager/      the package configuration and its version
# and, in the cross build, the runtime that stands in for Visual Studio's
# static runtime, for transport modules and hosts built with clang-cl:
#   include/iomanager-runtime/new, lib/iomanager-runtime/
include(CMakePackageConfigHelpers)
set(config_dir lib/cmake/IOManager)
set(IOMANAGER_INCLUDE_DIR include/iomanager)

install(TARGETS IOManager RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES $<TARGET_PDB_FILE:IOManager> DESTINATION lib)
install(FILES ${IOMANAGER_PUBLIC_HEADERS} DESTINATION ${IOMANAGER_INCLUDE_DIR})

if(IOMANAGER_OWN_RUNTIME)
  install(TARGETS iom_runtime iom_program_runtime EXPORT IOManagerRuntime
    OBJECTS DESTINATION lib/iomanager-runtime)
  install(FILES runtime/include/new DESTINATION include/iomanager-runtime)
  install(EXPORT IOManagerRuntime NAMESPACE IOManager:: DESTINATION ${config_dir}
    FILE IOManagerRuntimeTargets.cmake)
endif()

configure_package_config_file(cmake/IOManagerConfig.cmake.in
  ${CMAKE_BINARY_DIR}/IOManagerConfig.cmake
  INSTALL_DESTINATION ${config_dir}
  PATH_VARS IOMANAGER_INCLUDE_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/IOManagerConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/IOManagerConfig.cmake
  ${CMAKE_BINARY_DIR}/IOManagerConfigVersion.cmake DESTINATION ${config_dir})
