#ifndef IOMANAGER_IOCALLBACK_H
#define IOMANAGER_IOCALLBACK_H

// The host's progress callback. The manager calls OnTransfer (the first
// virtual operation) after every port call of a transaction that moved at
// least one byte, before the next port call, on the host's own thread.
// `data` points into the host's own command or response buffer at the first
// byte of that call; `count` is the number of bytes it moved. The result is
// not used: a callback cannot stop a transaction.
class IOCallback {
public:
    virtual bool OnTransfer(const void* data, unsigned long count) = 0;

protected:
    // The manager never deletes a callback through this interface.
    ~IOCallback() {}
};

#endif
