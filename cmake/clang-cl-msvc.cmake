# Cross build in the Visual Studio (MSVC) C++ ABI: IOManager.dll, the
# transport modules and Visual Studio-style hosts, compiled by clang-cl and
# linked by lld-link against Wine's headers and PE import libraries, with the
# small runtime of runtime/ in place of Visual Studio's static runtime pieces
# (a DLL links its iom_runtime, a program its iom_program_runtime; outside
# this tree, IOManager::Runtime and IOManager::ProgramRuntime of an installed
# prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link-14)
set(CMAKE_AR llvm-lib-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)
# The compiler check would link a program without the runtime and miss its
# entry point.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(WINE_INCLUDE /usr/include/wine/wine)
set(WINE_IMPORT_LIBRARIES /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)

# The compile and link options of the cross build. Every project() of a tree
# configured with this file ends by applying them (clang-cl-msvc-options.cmake),
# at every configure: a CMAKE_<LANG>_FLAGS_INIT would seed only a new cache,
# and a changed option would silently miss an existing build tree.
# _UCRT: the C99 snprintf family, which always terminates a cut text.
# WINE_UNICODE_NATIVE: WCHAR is wchar_t, as in Visual Studio's headers.
# The Interlocked define keeps Wine's winnt.h off a clang builtin.
set(IOM_CROSS_COMPILE_OPTIONS
  -D_UCRT -DWINE_UNICODE_NATIVE
  -D_InterlockedCompareExchange128=__wine_InterlockedCompareExchange128
  "SHELL:-imsvc ${WINE_INCLUDE}/msvcrt" "SHELL:-imsvc ${WINE_INCLUDE}/windows")
set(IOM_CROSS_LINK_OPTIONS /nodefaultlib /manifest:no /merge:.CRT=.rdata)
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/clang-cl-msvc-options.cmake)
# Resource scripts take no compile options; their flag never changes.
set(CMAKE_RC_FLAGS_INIT "-I${WINE_INCLUDE}/windows")
# Nothing is linked by default: every import library is named where it is used.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

# The product links runtime/ instead of Visual Studio's runtime.
set(IOMANAGER_OWN_RUNTIME ON)
