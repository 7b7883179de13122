#ifndef IOMANAGER_DEVICEPORT_H
#define IOMANAGER_DEVICEPORT_H

class IOConfig;

// The port object a transport module makes in its exported factory
//
//     extern "C" __declspec(dllexport) DevicePort* CreateDevicePort();
//
// The factory returns a new port, or null when the module cannot make one
// (the manager then traces the thread's last error). The manager owns the
// port from the factory's return and destroys it only through its virtual
// destructor, always before it unloads the module.
//
// The order of the virtual operations is binding: hosts, modules and the
// manager are built apart. Do not insert, remove or reorder any of them.
//
// A transport module must be built in the Visual Studio (MSVC) C++ ABI, as
// IOManager.dll is (Visual Studio, or clang-cl): there the virtual
// destructor is one slot (the scalar deleting destructor), so the table is
// destructor, Open, Write, Read, reserved, Close. g++ gives a virtual
// destructor two slots, and the manager's calls would reach the wrong
// operations of a g++ module. A host may be built with either compiler:
// IOConfig and IOCallback have no virtual destructor, and their tables are
// the same in both ABIs.
class DevicePort {
public:
    // Releases everything the port holds. Called after Close() returned
    // true, and right after Open() returned false (Close() is then skipped).
    virtual ~DevicePort() {}

    // True: ready for Write and Read. False: this module cannot serve the
    // device; a module may leave an explaining code in the last error.
    virtual bool Open(IOConfig* config) = 0;

    // Sends at most `length` bytes in one call. On every return the port
    // stores the bytes moved through `done` (0 included); 0 is the only sign
    // of failure and the count never exceeds `length`. `timeout` is the time
    // in milliseconds this one call may take. The result is not used.
    virtual bool Write(const void* data, unsigned long length, unsigned long* done,
                       unsigned long timeout) = 0;

    // Receives at most `length` bytes into `buffer` in one call, with the
    // same contract for `done` and `timeout` as Write.
    virtual bool Read(void* buffer, unsigned long length, unsigned long* done,
                      unsigned long timeout) = 0;

    // Reserved slot: the manager never calls it.
    virtual bool ReservedNeverCalled() { return false; }

    // True: the port is closed and the manager deletes it at once.
    virtual bool Close() = 0;
};

// Signature of the factory that every transport module exports by name.
typedef DevicePort* (*CreateDevicePortFunction)();

#endif
