#ifndef RUNTIME_INITIALISERS_H
#define RUNTIME_INITIALISERS_H

// The module's C and C++ initialisers (the dynamic initialisation of its
// static objects among them), which a DLL's and a program's entry point run
// before DllMain or main.
namespace iom_runtime {

// False when a C initialiser failed: the module then goes no further. What
// a C++ initialiser throws goes on to the caller.
bool RunInitialisers();

}  // namespace iom_runtime

#endif
