#ifndef TESTS_SUPPORT_IOMANAGERLIBRARY_H
#define TESTS_SUPPORT_IOMANAGERLIBRARY_H

#include <windows.h>

#include <string>

#include "IOManager.h"

namespace testing_support {

// The exported names of IOManager's members. The product DLL is built in
// the Visual Studio ABI and exports Microsoft names; a build with g++ would
// export g++'s (with a base-object constructor and destructor besides). The
// tests follow whichever the DLL under test has.
struct MemberExport {
    const char* msvc;
    const char* gnu;
};
// Constructor, destructor, Open, Close, Read, Write, Execute, ExecuteEP0,
// SetTimeouts, SetReadCallback, SetWriteCallback, in this order.
extern const MemberExport MEMBER_EXPORTS[11];
// g++'s base-object constructor and destructor, which g++ builds also export.
extern const char* const GNU_BASE_OBJECT_EXPORTS[2];

// True when the loaded module exports the members under their Microsoft
// names.
bool ExportsMicrosoftNames(HMODULE module);

// One loaded copy of IOManager.dll, with its exported operations resolved by
// their exported names. Each scenario loads the copy in its own folder, so
// every test gets a fresh DLL (its process-wide state included) and the
// manager searches that folder.
class IOManagerLibrary {
public:
    explicit IOManagerLibrary(const std::string& dll_path);
    ~IOManagerLibrary();
    IOManagerLibrary(const IOManagerLibrary&) = delete;
    IOManagerLibrary& operator=(const IOManagerLibrary&) = delete;

    HMODULE Handle() const { return module; }
    unsigned long LoadError() const { return load_error; }
    // True when the DLL loaded and every export was found.
    bool Complete() const;

    // The exports, called with the object as the first argument.
    void (*construct)(IOManager*) = nullptr;
    void (*destruct)(IOManager*) = nullptr;
    bool (*open)(IOManager*, IOConfig*) = nullptr;
    bool (*close)(IOManager*) = nullptr;
    unsigned long (*read)(IOManager*, void*, unsigned long) = nullptr;
    unsigned long (*write)(IOManager*, const void*, unsigned long) = nullptr;
    bool (*execute)(IOManager*, const void*, unsigned long, void*, unsigned long*) = nullptr;
    bool (*execute_ep0)(IOManager*, int, int, int, int, void*, unsigned long*) = nullptr;
    bool (*set_timeouts)(IOManager*, unsigned long, unsigned long) = nullptr;
    bool (*set_read_callback)(IOManager*, IOCallback*, unsigned long) = nullptr;
    bool (*set_write_callback)(IOManager*, IOCallback*, unsigned long) = nullptr;

private:
    HMODULE module = nullptr;
    unsigned long load_error = 0;
};

// An IOManager in storage of the test's own, constructed and destroyed
// through a loaded library, as a host that allocates the object does.
class ManagerUnderTest {
public:
    explicit ManagerUnderTest(IOManagerLibrary& library);
    ~ManagerUnderTest();
    ManagerUnderTest(const ManagerUnderTest&) = delete;
    ManagerUnderTest& operator=(const ManagerUnderTest&) = delete;

    // The host's view of the fields.
    IOManager& Fields() { return *object; }
    const IOManager* operator->() const { return object; }

    bool Open(IOConfig* config) { return library.open(object, config); }
    bool Close() { return library.close(object); }
    unsigned long Read(void* buffer, unsigned long length) {
        return library.read(object, buffer, length);
    }
    unsigned long Write(const void* data, unsigned long length) {
        return library.write(object, data, length);
    }
    bool Execute(const void* command, unsigned long command_size, void* response,
                 unsigned long* response_size) {
        return library.execute(object, command, command_size, response, response_size);
    }
    bool ExecuteEP0(int a, int b, int c, int d, void* data, unsigned long* length) {
        return library.execute_ep0(object, a, b, c, d, data, length);
    }
    bool SetTimeouts(unsigned long write_ms, unsigned long read_ms) {
        return library.set_timeouts(object, write_ms, read_ms);
    }
    bool SetReadCallback(IOCallback* callback, unsigned long chunk) {
        return library.set_read_callback(object, callback, chunk);
    }
    bool SetWriteCallback(IOCallback* callback, unsigned long chunk) {
        return library.set_write_callback(object, callback, chunk);
    }
    // Destroys the object now (the destructor then does nothing more).
    void Destroy();

private:
    IOManagerLibrary& library;
    alignas(IOManager) unsigned char storage[sizeof(IOManager)];
    IOManager* object;
    bool alive;
};

}  // namespace testing_support

#endif
