#ifndef BENCH_COUNTERS_H
#define BENCH_COUNTERS_H

// What an endurance run watches in its own process. Wine 8 fills in neither
// PROCESS_MEMORY_COUNTERS_EX::PrivateUsage nor GetProcessHandleCount, so
// each counter is taken by another means, named in the table.

#include <windows.h>

#include <string>

namespace bench {

struct ProcessCounters {
    unsigned long long heap_bytes = 0;     // busy blocks of every process heap (HeapWalk)
    unsigned long long private_bytes = 0;  // committed private pages (VirtualQuery walk)
    unsigned long handles = 0;             // this process's entries in the system handle table
    unsigned long modules = 0;             // loaded modules (EnumProcessModules)
};

// Reads the counters without allocating from any heap between two readings:
// its buffer for the handle table is made once, outside the heaps.
class CounterReader {
public:
    CounterReader();
    ~CounterReader();
    CounterReader(const CounterReader&) = delete;
    CounterReader& operator=(const CounterReader&) = delete;

    // False when the handle table could not be read.
    bool Read(ProcessCounters& counters);

private:
    bool CountHandles(unsigned long& handles);

    void* table;
    unsigned long table_size;
};

// True while the module at `path` is loaded in this process.
bool IsLoaded(const std::string& path);

}  // namespace bench

#endif
