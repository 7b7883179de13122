#ifndef TWAIN_IOMANAGERSCANNER_H
#define TWAIN_IOMANAGERSCANNER_H

// The simulated scanner's command set through IOManager.dll, which is loaded
// by its full path from the data source's own folder when the scanner
// opens and unloaded when it closes: a DSM loads a source with a plain
// LoadLibrary, which would not find the DLL beside it.
#include <windows.h>

#include "IOManager.h"
#include "Scanner.h"

namespace twain_source {

class IOManagerScanner : public Scanner {
public:
    IOManagerScanner() = default;
    IOManagerScanner(const IOManagerScanner&) = delete;
    IOManagerScanner& operator=(const IOManagerScanner&) = delete;

    // `network`: the network module list rather than the local one.
    void UseNetwork(bool on) { network = on; }

    OpenResult Open() override;
    void Close() override;
    ScanResult Scan(const PageGeometry& geometry, unsigned char* pixels) override;

private:
    bool Load();
    void Unload();
    // One transaction: `expected` response bytes into `response`, the
    // first one the status.
    ScanResult Transact(const unsigned char* command, unsigned long command_size,
                        unsigned char* response, unsigned long expected);

    // IOManager's members, called with the object as the first argument
    // (the Windows x64 convention passes `this` first).
    struct Members {
        void (*construct)(IOManager*);
        void (*destruct)(IOManager*);
        bool (*open)(IOManager*, IOConfig*);
        bool (*close)(IOManager*);
        bool (*execute)(IOManager*, const void*, unsigned long, void*, unsigned long*);
    };

    bool network = false;
    HMODULE library = nullptr;
    Members members = {};
    alignas(IOManager) unsigned char storage[sizeof(IOManager)] = {};
    IOManager* manager = nullptr;
};

}  // namespace twain_source

#endif
