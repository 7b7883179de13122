#ifndef IOMANAGER_MODULEHANDLES_H
#define IOMANAGER_MODULEHANDLES_H

#include <windows.h>

// The DLL's two process-wide module handles, shared by every IOManager.
namespace iomanager {

// This DLL's own handle: written once, when the DLL is attached.
HMODULE& LibraryModule();

// The loaded transport module; null while none is loaded.
HMODULE& TransportModule();

}  // namespace iomanager

#endif
