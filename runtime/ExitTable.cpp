#include "ExitTable.h"

// Wine's <stdlib.h> (which <windows.h> includes) declares atexit as imported
// from the C runtime DLL; defining it under that declaration would export
// it from the module instead of keeping it inside. The headers declare it
// under another name here.
#define atexit atexit_of_the_c_runtime_dll
#include <stdlib.h>
#include <windows.h>
#undef atexit

typedef void(__cdecl* ExitFunction)(void);

namespace {

// Guards the table: function-local statics of several threads may register
// their destructors at the same time.
SRWLOCK table_lock = SRWLOCK_INIT;
ExitFunction* table = nullptr;
size_t table_size = 0;
size_t table_capacity = 0;

bool Grow() {
    const size_t capacity = table_capacity == 0 ? 32 : table_capacity * 2;
    void* grown = realloc(table, capacity * sizeof(ExitFunction));
    if (grown == nullptr) return false;
    table = static_cast<ExitFunction*>(grown);
    table_capacity = capacity;
    return true;
}

// Takes the last function registered, or null when the table is empty.
ExitFunction TakeLast() {
    ::AcquireSRWLockExclusive(&table_lock);
    ExitFunction function = table_size == 0 ? nullptr : table[--table_size];
    ::ReleaseSRWLockExclusive(&table_lock);
    return function;
}

}  // namespace

// 0 on success; -1 when the table cannot grow (the function then never runs,
// as with the C runtime's own atexit).
extern "C" int __cdecl atexit(ExitFunction function) {
    ::AcquireSRWLockExclusive(&table_lock);
    const bool room = table_size < table_capacity || Grow();
    if (room) table[table_size++] = function;
    ::ReleaseSRWLockExclusive(&table_lock);
    return room ? 0 : -1;
}

namespace iom_runtime {

// A destructor that registers another function (a static made during
// destruction) has it run too, still last in first out.
void RunExitTable() {
    while (ExitFunction function = TakeLast()) function();
    ::AcquireSRWLockExclusive(&table_lock);
    free(table);
    table = nullptr;
    table_capacity = 0;
    ::ReleaseSRWLockExclusive(&table_lock);
}

}  // namespace iom_runtime
