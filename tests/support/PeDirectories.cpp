/*
 * Reads tables of a module already mapped into this process, where the module handle is the
 * image's base address and each table or string lies at that base plus its RVA. Both public
 * functions get their table's entry through Directory, take a zero address to mean there is no
 * such table and return an empty list, and otherwise copy the names out.
 */
#include "PeDirectories.h"

namespace testing_support {
namespace {

template <class T>
const T* AtRva(HMODULE module, DWORD rva) {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const IMAGE_NT_HEADERS* nt = AtRva<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[entry];
}

}  // namespace

std::vector<std::string> ImportedModuleNames(HMODULE module) {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& imports = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (imports.VirtualAddress == 0) return names;
    // The array carries no count: a descriptor whose Name is zero ends it.
    for (const IMAGE_IMPORT_DESCRIPTOR* descriptor =
             AtRva<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor)
        names.push_back(AtRva<char>(module, descriptor->Name));
    return names;
}

std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& exports = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (exports.VirtualAddress == 0) return names;
    const IMAGE_EXPORT_DIRECTORY* directory =
        AtRva<IMAGE_EXPORT_DIRECTORY>(module, exports.VirtualAddress);
    // The table holds RVAs, not pointers, so each entry needs its own AtRva. Functions exported by
    // ordinal alone do not appear in it.
    const DWORD* name_rvas = AtRva<DWORD>(module, directory->AddressOfNames);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        names.push_back(AtRva<char>(module, name_rvas[i]));
    return names;
}

}  // namespace testing_support
