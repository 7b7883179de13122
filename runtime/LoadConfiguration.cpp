// The module's load configuration directory, which the linker finds by the
// name _load_config_used, and the two function pointers of Control Flow
// Guard. Through it the loader randomises the stack cookie
// (SecurityCookie.cpp) and, where the system enforces Control Flow Guard,
// replaces the guard pointers with its own checks, which then accept only
// the functions the linker lists in its guard tables.
//
// This is the full x64 layout of 0x138 bytes (Wine's winnt.h has only the
// old one of 0x70, which ends before the guard fields). It is written in
// assembly because several fields take the linker's synthetic __guard_*
// symbols, which are absolute values rather than addresses (the counts and
// __guard_flags, a 32-bit field); C++ cannot put those into a constant
// initialiser. Fields that this module does not use are 0.

// Compiled with /guard:cf, every indirect call of the module goes through
// __guard_dispatch_icall_fptr with its target in RAX. Until a loader that
// enforces the guard replaces the pointers, the dispatch jumps straight to
// the target and the check accepts every target.
__asm__(
    ".section .00cfg,\"dr\"\n"
    ".p2align 3\n"
    ".globl __guard_check_icall_fptr\n"
    "__guard_check_icall_fptr:\n"
    "    .quad iom_guard_check_icall\n"
    ".globl __guard_dispatch_icall_fptr\n"
    "__guard_dispatch_icall_fptr:\n"
    "    .quad iom_guard_dispatch_icall\n"
    "\n"
    ".text\n"
    ".p2align 4\n"
    "iom_guard_check_icall:\n"
    "    ret\n"
    ".p2align 4\n"
    "iom_guard_dispatch_icall:\n"
    "    jmp *%rax\n");

__asm__(
    ".section .rdata,\"dr\"\n"
    ".p2align 3\n"
    ".globl _load_config_used\n"
    "_load_config_used:\n"
    "    .long 0x138\n"                     // 0x000 Size
    "    .long 0\n"                         // 0x004 TimeDateStamp
    "    .short 0, 0\n"                     // 0x008 MajorVersion, MinorVersion
    "    .long 0, 0, 0\n"                   // 0x00C GlobalFlagsClear, GlobalFlagsSet,
                                            //       CriticalSectionDefaultTimeout
    "    .quad 0, 0, 0, 0, 0, 0\n"          // 0x018 DeCommitFreeBlockThreshold,
                                            //       DeCommitTotalFreeThreshold, LockPrefixTable,
                                            //       MaximumAllocationSize, VirtualMemoryThreshold,
                                            //       ProcessAffinityMask
    "    .long 0\n"                         // 0x048 ProcessHeapFlags
    "    .short 0, 0\n"                     // 0x04C CSDVersion, DependentLoadFlags
    "    .quad 0\n"                         // 0x050 EditList
    "    .quad __security_cookie\n"         // 0x058 SecurityCookie
    "    .quad 0, 0\n"                      // 0x060 SEHandlerTable, SEHandlerCount (x86 only)
    "    .quad __guard_check_icall_fptr\n"  // 0x070 GuardCFCheckFunctionPointer
    "    .quad __guard_dispatch_icall_fptr\n"  // 0x078 GuardCFDispatchFunctionPointer
    "    .quad __guard_fids_table\n"           // 0x080 GuardCFFunctionTable
    "    .quad __guard_fids_count\n"           // 0x088 GuardCFFunctionCount
    "    .long __guard_flags\n"                // 0x090 GuardFlags
    "    .short 0, 0\n"                        // 0x094 CodeIntegrity: Flags, Catalog,
    "    .long 0, 0\n"                         //       CatalogOffset, Reserved
    "    .quad __guard_iat_table\n"            // 0x0A0 GuardAddressTakenIatEntryTable
    "    .quad __guard_iat_count\n"            // 0x0A8 GuardAddressTakenIatEntryCount
    "    .quad __guard_longjmp_table\n"        // 0x0B0 GuardLongJumpTargetTable
    "    .quad __guard_longjmp_count\n"        // 0x0B8 GuardLongJumpTargetCount
    "    .quad 0, 0\n"                         // 0x0C0 DynamicValueRelocTable, CHPEMetadataPointer
    "    .quad 0, 0\n"                         // 0x0D0 GuardRFFailureRoutine,
                                               //       GuardRFFailureRoutineFunctionPointer
    "    .long 0\n"                            // 0x0E0 DynamicValueRelocTableOffset
    "    .short 0, 0\n"                        // 0x0E4 DynamicValueRelocTableSection, Reserved2
    "    .quad 0\n"                            // 0x0E8 GuardRFVerifyStackPointerFunctionPointer
    "    .long 0, 0\n"                         // 0x0F0 HotPatchTableOffset, Reserved3
    "    .quad 0, 0\n"                         // 0x0F8 EnclaveConfigurationPointer,
                                               //       VolatileMetadataPointer
    "    .quad __guard_eh_cont_table\n"        // 0x108 GuardEHContinuationTable
    "    .quad __guard_eh_cont_count\n"        // 0x110 GuardEHContinuationCount
    "    .quad 0, 0, 0\n"                      // 0x118 GuardXFGCheckFunctionPointer,
                                               //       GuardXFGDispatchFunctionPointer,
                                               //       GuardXFGTableDispatchFunctionPointer
    "    .quad 0\n");                          // 0x130 CastGuardOsDeterminedFailureMode
