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

HMODULE this_module = NULL;

FakeHub* Hub() {
    FakeTransportHubFunction hub = reinterpret_cast<FakeTransportHubFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA(NULL), "FakeTransportHub")));
    return hub ? hub() : NULL;
}

// The file name this module was loaded under.
const char* ModuleName() {
    static char name[MAX_PATH];
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(this_module, path, MAX_PATH);
    const char* slash = strrchr(path, '\\');
    lstrcpynA(name, slash ? slash + 1 : path, MAX_PATH);
    return name;
}

class FakePort : public DevicePort {
public:
    explicit FakePort(FakeHub* hub) : hub(hub) {}
    ~FakePort() override { hub->Destroyed(ModuleName()); }
    bool Open(IOConfig* config) override { return hub->Open(ModuleName(), config); }
    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long timeout) override {
        return hub->Write(ModuleName(), data, length, done, timeout);
    }
    bool Read(void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override {
        return hub->Read(ModuleName(), buffer, length, done, timeout);
    }
    bool Close() override { return hub->Close(ModuleName()); }

private:
    FakeHub* hub;
};

}  // namespace

#if !defined(FAKE_WITHOUT_FACTORY)
extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    FakeHub* hub = Hub();
    if (hub == NULL) return NULL;
    const bool makes_port = hub->Factory(ModuleName());
#if defined(FAKE_NULL_FACTORY)
    (void)makes_port;
    return NULL;
#else
    return makes_port ? new FakePort(hub) : NULL;
#endif
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) this_module = instance;
    return TRUE;
}
