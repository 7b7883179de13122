#ifndef TESTS_FAKES_FAKEHUB_H
#define TESTS_FAKES_FAKEHUB_H

class IOConfig;

// The fake transport module forwards every call made on it to the test
// program that loaded it, which exports
//
//     extern "C" __declspec(dllexport) FakeHub* FakeTransportHub();
//
// The hub lives in the test process, so it scripts every module and port and
// keeps one journal of their calls across loads and unloads. `module` is the
// file name the fake was loaded under (for example "qorusb2.dll").
class FakeHub {
public:
    // The factory was called. False: it returns null.
    virtual bool Factory(const char* module) = 0;
    virtual bool Open(const char* module, IOConfig* config) = 0;
    virtual bool Write(const char* module, const void* data, unsigned long length,
                       unsigned long* done, unsigned long timeout) = 0;
    virtual bool Read(const char* module, void* buffer, unsigned long length, unsigned long* done,
                      unsigned long timeout) = 0;
    virtual bool Close(const char* module) = 0;
    virtual void Destroyed(const char* module) = 0;
    // The module was attached to the process (loaded) or detached from it
    // (unloaded by FreeLibrary; never reported at process exit).
    virtual void Loaded(const char* module) = 0;
    virtual void Unloaded(const char* module) = 0;

protected:
    ~FakeHub() {}
};

typedef FakeHub* (*FakeTransportHubFunction)();

#endif
