#include "IOManager.h"

#include "ModuleHandles.h"
#include "ModulePath.h"

namespace {

const unsigned long DEFAULT_CHUNK = 0x10000;

// Transport modules in the order they are tried, each list ending with null.
const char* const local_modules[] = {"qordm2_64.dll", "qorusb2.dll", NULL};
const char* const network_modules[] = {"qornw2_64.dll", NULL};

const char CREATE_DEVICE_PORT[] = "CreateDevicePort";

void UnloadTransportModule() {
    HMODULE& transport_module = iomanager::TransportModule();
    ::FreeLibrary(transport_module);
    transport_module = NULL;
}

void DestroyPort(DevicePort*& port) {
    delete port;
    port = NULL;
}

}  // namespace

IOManager::IOManager() {
    port = NULL;
    SetTimeouts(0, 0);
    SetWriteCallback(NULL, DEFAULT_CHUNK);
    SetReadCallback(NULL, DEFAULT_CHUNK);
}

IOManager::~IOManager() {
    Close();
}

bool IOManager::SetTimeouts(unsigned long write_ms, unsigned long read_ms) {
    write_timeout = write_ms;
    read_timeout = read_ms;
    return true;
}

bool IOManager::SetWriteCallback(IOCallback* callback, unsigned long chunk) {
    write_callback = callback;
    write_chunk = chunk;
    return true;
}

bool IOManager::SetReadCallback(IOCallback* callback, unsigned long chunk) {
    read_callback = callback;
    read_chunk = chunk;
    return true;
}

bool IOManager::Open(IOConfig* config) {
    Close();
    const bool network = config->IsNetwork(0, 0);
    const char* const* names = network ? network_modules : local_modules;

    iomanager::ModulePath path;
    if (!path.ReadLibraryPath(iomanager::LibraryModule())) return false;
    if (!path.FindFolder()) return false;

    HMODULE& transport_module = iomanager::TransportModule();
    for (; *names != NULL; ++names) {
        // A name that does not fit behind the folder counts as a module
        // that does not load: a cut path could name another file.
        if (!path.SelectFile(*names)) continue;

        transport_module = ::LoadLibraryA(path.Text());
        if (transport_module == NULL) continue;

        CreateDevicePortFunction factory = reinterpret_cast<CreateDevicePortFunction>(
            reinterpret_cast<void*>(::GetProcAddress(transport_module, CREATE_DEVICE_PORT)));
        if (factory == NULL) {
            UnloadTransportModule();
            continue;
        }

        port = factory();
        if (port == NULL) {
            UnloadTransportModule();
            continue;
        }

        if (port->Open(config)) return true;

        DestroyPort(port);
        UnloadTransportModule();
    }
    return false;
}

bool IOManager::Close() {
    HMODULE& transport_module = iomanager::TransportModule();
    if (transport_module == NULL) return true;

    bool result = true;
    if (port != NULL) {
        result = port->Close();
        // A port that refused to close is deleted all the same: it must not
        // outlive the code of the module that is unloaded next.
        DestroyPort(port);
    }
    if (!::FreeLibrary(transport_module)) return false;
    transport_module = NULL;
    return result;
}

unsigned long IOManager::Write(const void* data, unsigned long length) {
    if (port == NULL) return 0;
    unsigned long count = 0;
    port->Write(data, length, &count, write_timeout);
    return count;
}

unsigned long IOManager::Read(void* buffer, unsigned long length) {
    if (port == NULL) return 0;
    unsigned long count = 0;
    port->Read(buffer, length, &count, read_timeout);
    return count;
}

bool IOManager::ExecuteEP0(int, int, int, int, void*, unsigned long*) {
    return false;
}
