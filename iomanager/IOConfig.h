#ifndef IOMANAGER_IOCONFIG_H
#define IOMANAGER_IOCONFIG_H

// The host's configuration object, opaque to the manager. The manager calls
// only IsNetwork (the seventh virtual operation) during IOManager::Open and
// passes the object unchanged to DevicePort::Open; it never keeps or deletes
// it. The six reserved slots keep IsNetwork at its binding position; the
// manager never calls them, so a host needs to override only IsNetwork.
class IOConfig {
public:
    virtual void ReservedSlot1() {}
    virtual void ReservedSlot2() {}
    virtual void ReservedSlot3() {}
    virtual void ReservedSlot4() {}
    virtual void ReservedSlot5() {}
    virtual void ReservedSlot6() {}

    // True: the device is reached over the network. The manager passes 0 for
    // both arguments.
    virtual bool IsNetwork(int reserved_a, int reserved_b) = 0;

protected:
    // The manager never deletes a configuration through this interface.
    ~IOConfig() {}
};

#endif
