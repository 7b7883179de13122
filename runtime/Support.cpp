// The small pieces that Visual Studio's static runtime supplies to every
// module: the type_info table, the floating-point marker, the stack probe
// and __std_terminate, which Windows' ucrtbase.dll does not export.
#include <stdlib.h>

extern "C" {

// The system C runtime's std::terminate: it calls the handler installed with
// set_terminate (and abort() when there is none or it returns).
__declspec(dllimport) __declspec(noreturn) void __cdecl terminate(void);

// Referenced by every module that uses floating point.
int _fltused = 0x9875;

// Called where an exception leaves a noexcept function.
[[noreturn]] void __cdecl __std_terminate() { terminate(); }

// Every class with virtual functions has run-time type information whose
// descriptor points at type_info's table of virtual functions. Nothing calls
// through it: type_info objects are never made or deleted at run time.
void* __cdecl iom_type_info_destructor(void* object, unsigned int) { return object; }
extern const void* const iom_type_info_vftable[1];
const void* const iom_type_info_vftable[1] = {
    reinterpret_cast<const void*>(&iom_type_info_destructor)};

}  // extern "C"

#pragma comment(linker, "/alternatename:??_7type_info@@6B@=iom_type_info_vftable")

// __chkstk: the compiler calls it with RAX holding the size of a frame of
// more than a page, before it lowers RSP. It touches every page of the new
// frame from the top down, so that the stack's guard page grows the stack
// one page at a time; it keeps every register but the flags. Its unwind
// information (the .seh_ lines) lets the system unwind from inside it: the
// stack overflow that a touch may raise is handled by its callers.
__asm__(
    ".text\n"
    ".globl __chkstk\n"
    ".seh_proc __chkstk\n"
    "__chkstk:\n"
    "    pushq %rcx\n"
    "    .seh_pushreg %rcx\n"
    "    pushq %rax\n"
    "    .seh_pushreg %rax\n"
    "    .seh_endprologue\n"
    "    leaq 24(%rsp), %rcx\n"  // RSP of the caller before its call
    "1:  cmpq $0x1000, %rax\n"
    "    jb 2f\n"
    "    subq $0x1000, %rcx\n"
    "    testq %rcx, (%rcx)\n"
    "    subq $0x1000, %rax\n"
    "    jmp 1b\n"
    "2:  subq %rax, %rcx\n"
    "    testq %rcx, (%rcx)\n"
    "    popq %rax\n"
    "    popq %rcx\n"
    "    ret\n"
    ".seh_endproc\n");
