#ifndef TESTS_SUPPORT_IMPORTPATCH_H
#define TESTS_SUPPORT_IMPORTPATCH_H

#include <windows.h>

namespace testing_support {

// Replaces one imported function in the import address table of a loaded
// module (the real IOManager.dll, or the test program itself) for the life
// of the object, so that a test can provoke a failing system call inside
// the code under test. The slot is found by name through the module's
// import descriptors; the original is restored on destruction.
class ImportPatch {
public:
    // `imported_dll` is matched without regard to case ("kernel32.dll");
    // null matches any DLL the module imports from.
    ImportPatch(HMODULE module, const char* imported_dll, const char* function,
                const void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False when the module imports no such function: nothing was patched.
    bool Applied() const { return slot != nullptr; }

    // The function the slot held before, to call through from a replacement.
    template <class Function>
    Function Original() const {
        return reinterpret_cast<Function>(original);
    }

private:
    void** slot = nullptr;
    void* original = nullptr;
};

}  // namespace testing_support

#endif
