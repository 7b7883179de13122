#ifndef IOMANAGER_IOMANAGER_H
#define IOMANAGER_IOMANAGER_H

// IOManager.dll: the device I/O layer of the scanner driver.
//
// A host allocates an IOManager (on the stack, with new, or inside an object
// of its own) and calls the exported constructor and destructor on it. Open
// loads a transport module from this DLL's own folder and opens its port;
// Execute runs one command/response transaction through it; Close closes
// the port and unloads the module. Nothing throws across this interface.
//
// The DLL is built in the Visual Studio C++ ABI and exports the members by
// their Microsoft names. Visual Studio hosts link IOManager.lib; mingw-w64
// hosts link libIOManager.dll.a, which maps g++'s names to those (the calls
// themselves are the same in both ABIs: the class has no virtual
// operations).
//
// One IOManager at a time: the loaded transport module is shared by the
// whole process and belongs to the object that holds its port. While one
// object has a port open, another one's Open fails, and its Close and
// destructor touch nothing.

#include "IOManagerApi.h"
#include "DevicePort.h"
#include "IOConfig.h"
#include "IOCallback.h"

class IOManager {
public:
    // The fields are part of the binary interface: order and widths are
    // fixed. The class has no virtual operations. Each member is exported
    // by itself, so that the DLL exports exactly these operations (an
    // exported class would export the copy assignment the compiler makes).
    DevicePort* port;             // the open port; null while none is open
    unsigned long read_timeout;   // ms per read call; 0 = automatic
    unsigned long write_timeout;  // ms per write call; 0 = automatic
    unsigned long read_chunk;     // largest read call while read_callback is set; 0 = no limit
    unsigned long write_chunk;    // largest write call while write_callback is set; 0 = no limit
    IOCallback* read_callback;    // told of every chunk a transaction reads; may be null
    IOCallback* write_callback;   // told of every chunk a transaction writes; may be null

    // Closed, with no time-outs, no callbacks and 65536-byte chunks.
    IOMANAGER_API IOManager();
    // Closes whatever is open.
    IOMANAGER_API ~IOManager();

    // Closes whatever is open, then tries the transport modules of the local
    // or network list (config->IsNetwork(0, 0)) in order, each loaded by its
    // full path in this DLL's folder, and keeps the first port that opens
    // with `config`. True when a port is open. `config` must not be null.
    // False at once, with nothing loaded, while another object has a port
    // open.
    IOMANAGER_API bool Open(IOConfig* config);

    // Closes the port, deletes it and unloads its module. True when nothing
    // was open or everything closed; false when the port refused to close
    // (it is deleted all the same) or the module could not be unloaded.
    // May be called from a callback inside Execute, which then fails.
    IOMANAGER_API bool Close();

    // One raw port call with the stored time-out passed unchanged (0 until
    // set). Returns the bytes moved: a short count is returned as it is,
    // 0 when nothing moved or no port is open, and never more than `length`.
    IOMANAGER_API unsigned long Read(void* buffer, unsigned long length);
    IOMANAGER_API unsigned long Write(const void* data, unsigned long length);

    // One command/response transaction through the open port.
    //
    // Writes the `command_size` bytes of `command` (nothing when `command` is
    // null or `command_size` is 0), then reads the `*response_size` bytes
    // expected into `response` (nothing when the write failed, `response` is
    // null or `*response_size` is 0). While a direction's callback is set,
    // its calls ask for at most its chunk size (0 = no limit); without a
    // callback the whole block is asked for in one call. Each call gets the
    // set time-out or, when that is 0, 500 ms (write) or 5000 ms (read) plus
    // 1 ms for every 50 bytes the direction still has to move. After each
    // call that moved bytes, the direction's callback is told of them in the
    // host's own buffer. A call that moves nothing is tried again after a
    // pause of one second; a second empty call in a row ends the direction.
    // The settings are read as they stand: the chunk size when a direction
    // starts, the time-outs before every call (so a callback may change
    // them for the next one). Nothing is allocated and nothing copied: the
    // port works on the host's buffers directly.
    //
    // With a port open, `*response_size` is set to 0 after the write and
    // then counts the bytes read (a callback sees the count before its own
    // call's bytes); on return it holds the bytes read, which lie in order
    // from the start of `response`. A null `response_size` means that no
    // response is expected: the command is written and nothing is read.
    //
    // True when every command byte was written and every expected byte read
    // (a direction with nothing to move counts as done); a short response is
    // a failure. False at once, with nothing called and `*response_size`
    // untouched, when no port is open. A callback that closes the manager
    // (or makes it open again and fail) ends the transaction as failed
    // before the next port call.
    IOMANAGER_API bool Execute(const void* command, unsigned long command_size, void* response,
                               unsigned long* response_size);

    // Not supported: returns false and touches nothing.
    IOMANAGER_API bool ExecuteEP0(int request_type, int request, int value, int index, void* data,
                                  unsigned long* length);

    // The write time-out comes first. Both return true.
    IOMANAGER_API bool SetTimeouts(unsigned long write_ms, unsigned long read_ms);
    // A chunk size applies only while its callback is set. Both return true.
    IOMANAGER_API bool SetReadCallback(IOCallback* callback, unsigned long chunk);
    IOMANAGER_API bool SetWriteCallback(IOCallback* callback, unsigned long chunk);
};

#endif
