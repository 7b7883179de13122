/*
 * Redirects a function that a loaded module imports by overwriting the pointer in its import
 * table, and puts the old pointer back when the patch ends. The module must stay loaded until
 * then, because the slot lies in its image.
 */
#include "ImportPatch.h"

#include <string.h>

namespace testing_support {
namespace {

template <class T>
T* AtRva(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

void** FindImportSlot(HMODULE module, const char* imported_dll, const char* function) {
    IMAGE_DOS_HEADER* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    IMAGE_NT_HEADERS* nt = AtRva<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    for (IMAGE_IMPORT_DESCRIPTOR* descriptor =
             AtRva<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        // A null DLL name matches every imported DLL, and the first hit wins.
        if (imported_dll && _stricmp(AtRva<char>(module, descriptor->Name), imported_dll) != 0)
            continue;
        // Names can be read only from this table; once loaded, the slots hold addresses.
        if (descriptor->OriginalFirstThunk == 0) continue;
        IMAGE_THUNK_DATA* names = AtRva<IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = AtRva<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME* by_name =
                AtRva<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteImportSlot(void** slot, void* value) {
    // Import slots may lie on read-only pages, so the page is made writable for the store and its
    // former protection is then restored.
    DWORD old_protection = 0;
    ::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old_protection);
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), old_protection, &old_protection);
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* imported_dll, const char* function,
                         const void* replacement) {
    slot = FindImportSlot(module, imported_dll, function);
    // With no such import, nothing is patched and the destructor has nothing to restore.
    if (slot == nullptr) return;
    original = *slot;
    WriteImportSlot(slot, const_cast<void*>(replacement));
}

ImportPatch::~ImportPatch() {
    if (slot != nullptr) WriteImportSlot(slot, original);
}

}  // namespace testing_support
