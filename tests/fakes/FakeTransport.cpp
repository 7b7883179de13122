// A scriptable transport module for tests. Every call on it is forwarded to
// the hub of the test program that loaded it (FakeHub.h). Built as the three
// module names the manager searches for and as two broken variants:
//   FAKE_WITHOUT_FACTORY  exports no "CreateDevicePort"
//   FAKE_NULL_FACTORY     its factory always returns null
#include <windows.h>

#include <string.h>

#include "DevicePort.h"
#include "FakeHub.h"

namespace {

// The file name this module was loaded under, taken when it is attached.
char module_name[MAX_PATH];

void RememberModuleName(HMODULE module) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(module, path, MAX_PATH);
    const char* slash = strrchr(path, '\\');
    lstrcpynA(module_name, slash ? slash + 1 : path, MAX_PATH);
}

FakeHub* Hub() {
    FakeTransportHubFunction hub = reinterpret_cast<FakeTransportHubFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA(NULL), "FakeTransportHub")));
    return hub ? hub() : NULL;
}

class FakePort : public DevicePort {
public:
    explicit FakePort(FakeHub* hub) : hub(hub) {}
    ~FakePort() override { hub->Destroyed(module_name); }
    bool Open(IOConfig* config) override { return hub->Open(module_name, config); }
    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long timeout) override {
        return hub->Write(module_name, data, length, done, timeout);
    }
    bool Read(void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override {
        return hub->Read(module_name, buffer, length, done, timeout);
    }
    bool Close() override { return hub->Close(module_name); }

private:
    FakeHub* hub;
};

}  // namespace

#if !defined(FAKE_WITHOUT_FACTORY)
extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    FakeHub* hub = Hub();
    if (hub == NULL) return NULL;
    const bool makes_port = hub->Factory(module_name);
#if defined(FAKE_NULL_FACTORY)
    (void)makes_port;
    return NULL;
#else
    return makes_port ? new FakePort(hub) : NULL;
#endif
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        RememberModuleName(instance);
        if (FakeHub* hub = Hub()) hub->Loaded(module_name);
    } else if (reason == DLL_PROCESS_DETACH && reserved == NULL) {
        // Only an unload by FreeLibrary: at process exit the hub may be gone.
        if (FakeHub* hub = Hub()) hub->Unloaded(module_name);
    }
    return TRUE;
}
