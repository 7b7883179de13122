// IOManager::Execute: one command/response transaction through the open
// port. The command is written, then the response read, each direction in
// one phase of port calls that work directly on the host's own buffer.
#include "IOManager.h"

#include <windows.h>

#include "PortCalls.h"
#include "Trace.h"
#include "services/win/ModuleLogger.h"

using iomanager::AsTraceNumber;

namespace {

// An automatic time-out grows by 1 ms for every whole 50 bytes that the
// phase still has to move, on top of its direction's base.
const unsigned long BYTES_PER_TIMEOUT_MS = 50;

// Consecutive calls that move nothing before a phase gives up, and the
// pause before each further attempt.
const int RETRY_BUDGET = 2;
const DWORD RETRY_PAUSE_MS = 1000;

// The trace of a transaction, as a policy of its phases: the lines and the
// tick readings they report. Whether the module logs is asked once per
// transaction, which then runs with one policy or the other. A module that
// does not log gets a transaction that only moves the bytes: no hex dumps,
// no tick readings, no line calls. A module that logs gets every line and
// every figure in it.

// The transaction's lines are printed. Its hex dumps are built in the one
// buffer of the transaction, the request's and then the response's.
class PrintedTrace {
public:
    static DWORD Ticks() { return ::GetTickCount(); }

    template <class... Arguments>
    static void Line(const char* format, Arguments... arguments) {
        ModuleLogger().PrintLine(format, arguments...);
    }

    void Request(const void* command, unsigned long command_size, unsigned long expected) {
        iomanager::FormatHexDump(dump, command, command_size);
        Line("Execute: [%s], expected %d bytes response", dump, AsTraceNumber(expected));
    }

    void Result(bool result, const void* response, unsigned long received) {
        iomanager::FormatHexDump(dump, response, received);
        Line(result ? "Execute: done [%s]" : "Execute: failed [%s]!", dump);
    }

private:
    iomanager::HexDumpBuffer dump;
};

// Nothing prints the transaction's lines: nothing is made for them.
class SilentTrace {
public:
    static DWORD Ticks() { return 0; }

    template <class... Arguments>
    static void Line(const char*, Arguments...) {}

    void Request(const void*, unsigned long, unsigned long) {}
    void Result(bool, const void*, unsigned long) {}
};

// A direction's settings among the manager's fields.
template <unsigned long IOManager::*TIMEOUT_FIELD, unsigned long IOManager::*CHUNK_FIELD,
          IOCallback* IOManager::*CALLBACK_FIELD>
struct DirectionSettings {
    static unsigned long Timeout(const IOManager& manager) { return manager.*TIMEOUT_FIELD; }
    static unsigned long Chunk(const IOManager& manager) { return manager.*CHUNK_FIELD; }
    static IOCallback* Callback(const IOManager& manager) { return manager.*CALLBACK_FIELD; }
};

// The write direction: the command goes out of the host's buffer.
struct WriteDirection : DirectionSettings<&IOManager::write_timeout, &IOManager::write_chunk,
                                          &IOManager::write_callback> {
    typedef const unsigned char Byte;
    static const unsigned long TIMEOUT_BASE_MS = 500;
    static const char* MovedLine() { return "Execute: written %d bytes (spent %d ms)"; }
    static const char* EmptyLine() { return "Execute: write failed (spent %d ms)!"; }
    static const char* PhaseLine() { return "Execute: written %d of %d bytes (spent %d ms)"; }

    static unsigned long Transfer(DevicePort* port, Byte* position, unsigned long length,
                                  unsigned long timeout) {
        return iomanager::PortWrite(port, position, length, timeout);
    }
};

// The read direction: the response comes into the host's buffer.
struct ReadDirection : DirectionSettings<&IOManager::read_timeout, &IOManager::read_chunk,
                                         &IOManager::read_callback> {
    typedef unsigned char Byte;
    static const unsigned long TIMEOUT_BASE_MS = 5000;
    static const char* MovedLine() { return "Execute: read %d bytes (spent %d ms)"; }
    static const char* EmptyLine() { return "Execute: read failed (spent %d ms)!"; }
    static const char* PhaseLine() { return "Execute: read %d of %d bytes (spent %d ms)"; }

    static unsigned long Transfer(DevicePort* port, Byte* position, unsigned long length,
                                  unsigned long timeout) {
        return iomanager::PortRead(port, position, length, timeout);
    }
};

// One phase of a transaction: moves `size` bytes of the host's buffer in one
// direction, call after call, until all have moved or two calls in a row
// moved nothing. The manager's settings are read as they stand: the chunk
// size when the phase starts, the time-out before every call and the
// callback after every call that moved bytes, so that a callback may change
// the time-outs of the calls that follow.
template <class Direction, class Trace>
class TransferPhase {
public:
    typedef typename Direction::Byte Byte;

    // `moved` counts the bytes as they move; a callback sees it without the
    // bytes of its own call.
    TransferPhase(const IOManager& manager, Byte* buffer, unsigned long size, unsigned long& moved)
        : manager(manager),
          size(size),
          position(buffer),
          remaining(size),
          chunk_limit(size),
          retry_budget(RETRY_BUDGET),
          moved(moved),
          call_spent(0) {}

    // True when every byte moved.
    // The phase's time covers its calls, callbacks, pauses and trace lines.
    //
    // The port is looked at again before every call: a callback of the
    // host may close the manager (a Cancel button), or make it open again
    // and fail, and the phase then ends as failed, with no call through the
    // port that is gone.
    bool Run() {
        const DWORD phase_start = Trace::Ticks();
        chunk_limit = ChunkLimit();
        while (remaining != 0 && manager.port != NULL) {
            const unsigned long count = CallPort();
            if (count != 0) {
                Advance(count);
            } else if (!SpendRetry()) {
                break;
            }
        }
        Trace::Line(Direction::PhaseLine(), AsTraceNumber(moved), AsTraceNumber(size),
                    AsTraceNumber(iomanager::ElapsedMs(phase_start, Trace::Ticks())));
        return remaining == 0;
    }

private:
    // A chunk size applies only while the direction's callback is set, and 0
    // means no limit: otherwise the whole phase is asked for in one call.
    unsigned long ChunkLimit() const {
        const unsigned long chunk = Direction::Chunk(manager);
        if (Direction::Callback(manager) != NULL && chunk != 0) return chunk;
        return size;
    }

    // Computed from all the bytes still to move in the phase, not from the
    // length of this call, so the first calls of a chunked phase get the
    // longest time-outs.
    unsigned long CallTimeout() const {
        const unsigned long setting = Direction::Timeout(manager);
        if (setting != 0) return setting;
        return Direction::TIMEOUT_BASE_MS + remaining / BYTES_PER_TIMEOUT_MS;
    }

    // One port call at the current position; returns the bytes it moved.
    unsigned long CallPort() {
        const DWORD call_start = Trace::Ticks();
        const unsigned long timeout = CallTimeout();
        const unsigned long length = remaining < chunk_limit ? remaining : chunk_limit;
        const unsigned long count = Direction::Transfer(manager.port, position, length, timeout);
        call_spent = iomanager::ElapsedMs(call_start, Trace::Ticks());
        return count;
    }

    // The callback is told first, while the position is still at the first
    // byte of this call.
    void Advance(unsigned long count) {
        Trace::Line(Direction::MovedLine(), AsTraceNumber(count), AsTraceNumber(call_spent));
        IOCallback* callback = Direction::Callback(manager);
        if (callback != NULL) callback->OnTransfer(position, count);
        position += count;
        remaining -= count;
        moved += count;
        retry_budget = RETRY_BUDGET;
    }

    // After a call that moved nothing: false when the phase must give up,
    // which it does at once, without a pause.
    bool SpendRetry() {
        Trace::Line(Direction::EmptyLine(), AsTraceNumber(call_spent));
        --retry_budget;
        if (retry_budget == 0) return false;
        ::Sleep(RETRY_PAUSE_MS);
        return true;
    }

    const IOManager& manager;
    const unsigned long size;
    Byte* position;
    unsigned long remaining;
    unsigned long chunk_limit;
    int retry_budget;
    unsigned long& moved;
    unsigned long call_spent;  // the last call's milliseconds
};

template <class Trace>
bool WriteCommand(const IOManager& manager, const void* command, unsigned long command_size) {
    unsigned long written = 0;
    TransferPhase<WriteDirection, Trace> phase(manager, static_cast<const unsigned char*>(command),
                                               command_size, written);
    return phase.Run();
}

template <class Trace>
bool ReadResponse(const IOManager& manager, void* response, unsigned long expected,
                  unsigned long& received) {
    TransferPhase<ReadDirection, Trace> phase(manager, static_cast<unsigned char*>(response),
                                              expected, received);
    return phase.Run();
}

// The transaction on an open port; `received` is the host's response size.
template <class Trace>
bool RunTransaction(const IOManager& manager, const void* command, unsigned long command_size,
                    void* response, unsigned long& received) {
    Trace trace;
    trace.Request(command, command_size, response != NULL ? received : 0);

    bool result = true;
    if (command != NULL && command_size != 0)
        result = WriteCommand<Trace>(manager, command, command_size);

    const unsigned long expected = received;
    received = 0;
    if (result && response != NULL && expected != 0)
        result = ReadResponse<Trace>(manager, response, expected, received);

    trace.Result(result, response, received);
    return result;
}

// The printed transaction in a function of its own, kept out of Execute: a
// silent transaction's frame then holds only what the silent phases use,
// not the hex dump buffer and the readings of the printed ones.
__declspec(noinline) bool RunPrintedTransaction(const IOManager& manager, const void* command,
                                                unsigned long command_size, void* response,
                                                unsigned long& received) {
    return RunTransaction<PrintedTrace>(manager, command, command_size, response, received);
}

}  // namespace

bool IOManager::Execute(const void* command, unsigned long command_size, void* response,
                        unsigned long* response_size) {
    if (port == NULL) return false;

    // A host that gives no place for the response size expects no response:
    // the command is written all the same and nothing is read.
    unsigned long no_response = 0;
    unsigned long& received = response_size != NULL ? *response_size : no_response;

    if (ModuleLoggerPrints())
        return RunPrintedTransaction(*this, command, command_size, response, received);
    return RunTransaction<SilentTrace>(*this, command, command_size, response, received);
}
