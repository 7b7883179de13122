# Included at the end of every project() of a tree configured with the
# toolchain file clang-cl-msvc.cmake: its compile and link options, for
# every target of the project.
add_compile_options(${IOM_CROSS_COMPILE_OPTIONS})
add_link_options(${IOM_CROSS_LINK_OPTIONS})
