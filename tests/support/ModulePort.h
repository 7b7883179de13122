#ifndef TESTS_SUPPORT_MODULEPORT_H
#define TESTS_SUPPORT_MODULEPORT_H

class IOConfig;

namespace testing_support {

// A port made by a transport module, as a g++ program must see it to call it
// directly. Modules are built in the Visual Studio ABI, where DevicePort's
// virtual destructor is one slot (the scalar deleting destructor, which
// takes flags); g++ would give it two and call every later operation one
// slot off. This table is DevicePort's in that ABI, slot for slot.
class ModulePort {
public:
    virtual void* ScalarDeletingDestructor(unsigned int flags) = 0;
    virtual bool Open(IOConfig* config) = 0;
    virtual bool Write(const void* data, unsigned long length, unsigned long* done,
                       unsigned long timeout) = 0;
    virtual bool Read(void* buffer, unsigned long length, unsigned long* done,
                      unsigned long timeout) = 0;
    virtual bool ReservedNeverCalled() = 0;
    virtual bool Close() = 0;

    // `delete port` in the module's own code: destroys and frees the port.
    void Delete() { ScalarDeletingDestructor(DELETE_STORAGE); }

protected:
    ~ModulePort() {}

private:
    static const unsigned int DELETE_STORAGE = 1;
};

typedef ModulePort* (*ModulePortFactory)();

}  // namespace testing_support

#endif
