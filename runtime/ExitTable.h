#ifndef RUNTIME_EXITTABLE_H
#define RUNTIME_EXITTABLE_H

// The module's own exit table: the functions given to atexit (the compiler
// registers every static object's destructor there), run last in first out
// when the module is detached. The table belongs to this module alone, so
// unloading it runs exactly its own destructors, and none runs afterwards.
namespace iom_runtime {

void RunExitTable();

}  // namespace iom_runtime

#endif
