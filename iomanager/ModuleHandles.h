#ifndef IOMANAGER_MODULEHANDLES_H
#define IOMANAGER_MODULEHANDLES_H

#include <windows.h>

class IOManager;

// The DLL's two process-wide module handles, shared by every IOManager, and
// the object that holds the port the loaded transport module made. The
// holder is kept here, beside the handle, and not in the object: hosts
// allocate the object, so its size and fields are fixed.
namespace iomanager {

// This DLL's own handle: written once, when the DLL is attached.
HMODULE& LibraryModule();

// The loaded transport module; null while none is loaded.
HMODULE& TransportModule();

// The object whose open port the loaded module made; null while no port is
// open. A module whose unload failed after its port was deleted has no
// holder: whichever object closes next tries the unload again.
const IOManager*& PortHolder();

}  // namespace iomanager

#endif
