# What every binary of the product carries, whichever Visual Studio ABI
# compiler builds it: applied to the whole build, so that each DLL (and each
# program) gets it without a word in its own CMakeLists.txt.
#   /GS         stack cookies: a function with a local buffer checks on
#               return that nothing overran it (the cross build's runtime
#               supplies the cookie, runtime/SecurityCookie.cpp)
#   /guard:cf   Control Flow Guard: every indirect call goes through the
#               guard's dispatch pointer, and the linker lists the valid
#               targets in the load configuration (runtime/LoadConfiguration.cpp)
#   /CETCOMPAT  marked compatible with CET shadow stacks
#   /DEBUG      a PDB beside each binary, named in its debug directory by
#               its file name alone (/PDBALTPATH), so that a crash dump of a
#               customer's machine can be read; the debug information is
#               in the objects (/Z7) rather than in a shared compiler PDB
# ASLR with high-entropy addresses (/DYNAMICBASE, /HIGHENTROPYVA) and DEP
# (/NXCOMPAT) are the linkers' defaults for x64.
add_compile_options(/GS /guard:cf)
if(NOT POLICY CMP0141)
  add_compile_options(/Z7)
endif()
add_link_options(/guard:cf /CETCOMPAT /DEBUG /PDBALTPATH:%_PDB%)
# /DEBUG would otherwise keep unreferenced functions and identical copies.
add_link_options($<$<NOT:$<CONFIG:Debug>>:/OPT:REF> $<$<NOT:$<CONFIG:Debug>>:/OPT:ICF>)
