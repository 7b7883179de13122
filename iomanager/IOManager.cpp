#include "IOManager.h"

#include "ModuleHandles.h"
#include "ModulePath.h"
#include "PortCalls.h"
#include "Trace.h"
#include "services/win/ModuleLogger.h"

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

// While another object holds the open port, the loaded module is that
// object's: this one may neither close it nor load one over it.
bool AnotherHoldsThePort(const IOManager* object) {
    const IOManager* holder = iomanager::PortHolder();
    return holder != NULL && holder != object;
}

// A host may call the setters around every transaction: when the module
// does not log, they skip the line call as well.
template <class... Arguments>
void TraceSetter(const char* format, Arguments... arguments) {
    if (ModuleLoggerPrints()) ModuleLogger().PrintLine(format, arguments...);
}

// A failed step's line carries the thread's last error as that step left
// it: the caller reads it before anything else runs, the first trace line of
// the process (which makes the module logger) included.
void TraceFailure(const char* format, const char* path, DWORD error) {
    ModuleLogger().PrintLine(format, path, static_cast<int>(error));
}

// Loads the module `name` from this library's folder and opens a port made
// by it; on any failure the module is unloaded again.
bool OpenPortBy(DevicePort*& port, IOConfig* config, iomanager::ModulePath& path,
                const char* name) {
    HMODULE& transport_module = iomanager::TransportModule();
    // A name that does not fit behind the folder counts as a module that
    // does not load: a cut path could name another file.
    transport_module = path.SelectFile(name) ? ::LoadLibraryA(path.Text()) : NULL;
    if (transport_module == NULL) {
        TraceFailure("Open: can't load module '%s' (error: %d)", path.Text(), ::GetLastError());
        return false;
    }

    CreateDevicePortFunction factory = reinterpret_cast<CreateDevicePortFunction>(
        reinterpret_cast<void*>(::GetProcAddress(transport_module, CREATE_DEVICE_PORT)));
    if (factory == NULL) {
        TraceFailure("Open: can't get proc address in '%s' (error: %d)", path.Text(),
                     ::GetLastError());
        UnloadTransportModule();
        return false;
    }

    port = factory();
    if (port == NULL) {
        TraceFailure("Open: can't get port by '%s' (error: %d)", path.Text(), ::GetLastError());
        UnloadTransportModule();
        return false;
    }

    if (port->Open(config)) {
        ModuleLogger().PrintLine("Open: port opened by '%s'", path.Text());
        return true;
    }
    TraceFailure("Open: can't open port by '%s' (error: %d)", path.Text(), ::GetLastError());
    DestroyPort(port);
    UnloadTransportModule();
    return false;
}

// Tries the modules of the list in order and keeps the first port that
// opens.
bool OpenFirstPort(DevicePort*& port, IOConfig* config, const char* const* names) {
    iomanager::ModulePath path;
    if (!path.ReadLibraryPath(iomanager::LibraryModule())) {
        const DWORD error = ::GetLastError();
        ModuleLogger().PrintLine("Open: can't get module name (error: %d)",
                                 static_cast<int>(error));
        return false;
    }
    if (!path.FindFolder()) {
        ModuleLogger().PrintLine("Open: non-full module name '%s'", path.Text());
        return false;
    }
    for (; *names != NULL; ++names)
        if (OpenPortBy(port, config, path, *names)) return true;
    return false;
}

}  // namespace

IOManager::IOManager() {
    ModuleLogger().PrintLine("IOManager");
    port = NULL;
    SetTimeouts(0, 0);
    SetWriteCallback(NULL, DEFAULT_CHUNK);
    SetReadCallback(NULL, DEFAULT_CHUNK);
}

IOManager::~IOManager() {
    ModuleLogger().PrintLine("~IOManager");
    Close();
}

bool IOManager::SetTimeouts(unsigned long write_ms, unsigned long read_ms) {
    TraceSetter("SetTimeouts: %d, %d", iomanager::AsTraceNumber(write_ms),
                iomanager::AsTraceNumber(read_ms));
    write_timeout = write_ms;
    read_timeout = read_ms;
    return true;
}

bool IOManager::SetWriteCallback(IOCallback* callback, unsigned long chunk) {
    TraceSetter("SetWriteCallback: 0x%x, %d", iomanager::AsTraceAddress(callback),
                iomanager::AsTraceNumber(chunk));
    write_callback = callback;
    write_chunk = chunk;
    return true;
}

bool IOManager::SetReadCallback(IOCallback* callback, unsigned long chunk) {
    TraceSetter("SetReadCallback: 0x%x, %d", iomanager::AsTraceAddress(callback),
                iomanager::AsTraceNumber(chunk));
    read_callback = callback;
    read_chunk = chunk;
    return true;
}

// A second object is refused before the host's configuration is asked, so
// that the one line says all; a host that keeps to one object at a time
// never sees it.
bool IOManager::Open(IOConfig* config) {
    Close();
    if (AnotherHoldsThePort(this)) {
        ModuleLogger().PrintLine("Open: another IOManager is open");
        return false;
    }
    const bool network = config->IsNetwork(0, 0);
    ModuleLogger().PrintLine(network ? "Open: network" : "Open: local");
    if (OpenFirstPort(port, config, network ? network_modules : local_modules)) {
        iomanager::PortHolder() = this;
        return true;
    }
    ModuleLogger().PrintLine("Open: device not found!");
    return false;
}

// An object that holds no port (never opened, a throw-away, or a copy of
// the one that does) closes nothing: the port and module are not its own.
bool IOManager::Close() {
    HMODULE& transport_module = iomanager::TransportModule();
    if (transport_module == NULL || AnotherHoldsThePort(this)) return true;

    bool result = true;
    if (port != NULL) {
        ModuleLogger().PrintLine("Close");
        result = port->Close();
        // A port that refused to close is deleted all the same: it must not
        // outlive the code of the module that is unloaded next.
        DestroyPort(port);
    }
    iomanager::PortHolder() = NULL;
    if (!::FreeLibrary(transport_module)) return false;
    transport_module = NULL;
    return result;
}

unsigned long IOManager::Write(const void* data, unsigned long length) {
    if (port == NULL) return 0;
    return iomanager::PortWrite(port, data, length, write_timeout);
}

unsigned long IOManager::Read(void* buffer, unsigned long length) {
    if (port == NULL) return 0;
    return iomanager::PortRead(port, buffer, length, read_timeout);
}

bool IOManager::ExecuteEP0(int, int, int, int, void*, unsigned long*) { return false; }
