#ifndef IOMANAGER_PORTCALLS_H
#define IOMANAGER_PORTCALLS_H

#include "DevicePort.h"

// One call of the port in either direction, returning the bytes it moved.
// A port that reports more than it was asked for breaks its contract; the
// count is cut to the length asked for, so that neither a transaction's
// position nor a host that trusts the count of a raw transfer passes the
// end of the host's buffer.
namespace iomanager {

inline unsigned long AtMostAsked(unsigned long count, unsigned long length) {
    return count < length ? count : length;
}

inline unsigned long PortWrite(DevicePort* port, const void* data, unsigned long length,
                               unsigned long timeout) {
    unsigned long count = 0;
    port->Write(data, length, &count, timeout);
    return AtMostAsked(count, length);
}

inline unsigned long PortRead(DevicePort* port, void* buffer, unsigned long length,
                              unsigned long timeout) {
    unsigned long count = 0;
    port->Read(buffer, length, &count, timeout);
    return AtMostAsked(count, length);
}

}  // namespace iomanager

#endif
