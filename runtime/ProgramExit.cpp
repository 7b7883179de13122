// atexit in a program: the functions go into the C runtime DLL's own table,
// which exit runs last in first out, as Visual Studio's runtime does for a
// program (a DLL keeps a table of its own, ExitTable.cpp). ucrtbase.dll
// exports that table's _crt_atexit, not atexit itself.
//
// Wine's <stdlib.h> declares atexit as imported from the C runtime DLL;
// defining it under that declaration would export it from the program. The
// header declares it under another name here.
#define atexit atexit_of_the_c_runtime_dll
#include <stdlib.h>
#undef atexit

#include <corecrt_startup.h>

// 0 on success; another number when the table cannot grow (the function
// then never runs).
extern "C" int __cdecl atexit(_PVFV function) { return _crt_atexit(function); }
