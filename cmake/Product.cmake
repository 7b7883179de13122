# The mingw-w64 side of the build: the product (IOManager.dll and the
# transport modules, in the Visual Studio ABI) comes from an inner build of
# this tree with clang-cl, run on every build of this one; the imported
# target IOManager gives mingw-w64 programs the DLL through an import library
# that maps g++'s names of its members to the Microsoft names it exports.
include(ExternalProject)

set(product_build ${CMAKE_BINARY_DIR}/product)
set(IOMANAGER_DLL ${IOMANAGER_OUTPUT_DIR}/bin/IOManager.dll)
set(IOMANAGER_MINGW_IMPORT_LIBRARY ${IOMANAGER_OUTPUT_DIR}/lib/libIOManager.dll.a)
# Every binary of the inner build, one path a line (cmake/ProductBinaries.cmake).
set(IOMANAGER_PRODUCT_BINARIES ${product_build}/product-binaries.txt)

ExternalProject_Add(product
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${product_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/clang-cl-msvc.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DIOMANAGER_OUTPUT_DIR=${IOMANAGER_OUTPUT_DIR}
    # The compile database for clang-tidy (scripts/check-tidy.sh).
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${IOMANAGER_DLL} ${IOMANAGER_OUTPUT_DIR}/lib/IOManager.lib)

# GNU dlltool's "name == import_name" lines (llvm-dlltool 14 mishandles them).
set(mingw_names ${CMAKE_SOURCE_DIR}/iomanager/IOManager-mingw.def)
add_custom_command(OUTPUT ${IOMANAGER_MINGW_IMPORT_LIBRARY}
  COMMAND x86_64-w64-mingw32-dlltool -d ${mingw_names} -D IOManager.dll
          -l ${IOMANAGER_MINGW_IMPORT_LIBRARY}
  DEPENDS ${mingw_names}
  COMMENT "Import library for mingw-w64 hosts: libIOManager.dll.a")
add_custom_target(iomanager_product DEPENDS product ${IOMANAGER_MINGW_IMPORT_LIBRARY})

add_library(IOManager SHARED IMPORTED GLOBAL)
set_target_properties(IOManager PROPERTIES
  IMPORTED_LOCATION ${IOMANAGER_DLL}
  IMPORTED_IMPLIB ${IOMANAGER_MINGW_IMPORT_LIBRARY})
target_link_libraries(IOManager INTERFACE iomanager_interfaces)

# Installing this build installs the inner build's package (the DLL, its
# Visual Studio import library, the headers, the runtime and the package
# configuration) and adds the mingw-w64 import library.
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${product_build}\"
  --prefix \"\${CMAKE_INSTALL_PREFIX}\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${IOMANAGER_MINGW_IMPORT_LIBRARY} DESTINATION lib)

# A program that needs the product built before it, linked or not.
function(iom_needs_product target)
  add_dependencies(${target} iomanager_product)
endfunction()
