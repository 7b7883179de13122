#ifndef TOOLS_TWAINSCAN_DATASOURCEMANAGER_H
#define TOOLS_TWAINSCAN_DATASOURCEMANAGER_H

#include <windows.h>

#include <string>

#include "TwainDefinitions.h"

namespace twainscan {

// The Data Source Manager as an application talks to it: the DLL loaded,
// its DSM_Entry, the application's identity, and the memory functions for
// what a source hands over (those of DAT_ENTRYPOINT from a TWAIN 2 DSM,
// otherwise global memory).
class DataSourceManager {
public:
    DataSourceManager();
    ~DataSourceManager();
    DataSourceManager(const DataSourceManager&) = delete;
    DataSourceManager& operator=(const DataSourceManager&) = delete;

    // Loads the DSM at `path`, or the system's (TWAINDSM.dll in the system
    // folder where it exists, else twain_32.dll) when it is empty. False
    // with a message in `error`.
    bool Load(const std::string& path, std::string* error);
    // MSG_OPENDSM with `window` as the parent; then, from a DSM that sets
    // DF_DSM2, its entry points. False after the failure was printed.
    bool Open(HWND window);
    // MSG_CLOSEDSM, when open.
    void Close();

    // One triplet from the application to the DSM (`source` null) or to a
    // source. After TWRC_FAILURE or TWRC_CHECKSTATUS the condition code is
    // asked of the same destination (DAT_STATUS) and kept; a failure is
    // printed on stderr with the triplet and the condition code.
    TW_UINT16 Call(TW_IDENTITY* source, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                   TW_MEMREF data);
    // A source's identity from the DSM (MSG_GETFIRST, MSG_GETNEXT,
    // MSG_GETDEFAULT), into an identity cleared first: a DSM may leave
    // fields it does not know as they were.
    TW_UINT16 SourceIdentity(TW_UINT16 msg, TW_IDENTITY* identity);
    // The condition code kept by the last Call that failed or had to be
    // checked.
    TW_UINT16 LastCondition() const { return last_condition; }

    // True when the DSM speaks TWAIN 2 (DF_DSM2): callbacks and its memory.
    bool Twain2() const { return entry_points.Size != 0; }
    const std::string& Path() const { return path; }

    TW_HANDLE Allocate(TW_UINT32 size);
    void* Lock(TW_HANDLE handle);
    // The bytes a handle holds. Both DSMs' memory is global memory.
    size_t Size(TW_HANDLE handle) const { return ::GlobalSize(handle); }
    void Unlock(TW_HANDLE handle);
    void Free(TW_HANDLE handle);

private:
    bool LoadFrom(const std::string& candidate);
    void ReadEntryPoints();
    TW_UINT16 ConditionCode(TW_IDENTITY* source);

    HMODULE library = NULL;
    DSMENTRYPROC entry = nullptr;
    bool open = false;
    HWND parent = NULL;
    std::string path;
    TW_IDENTITY application;
    TW_ENTRYPOINT entry_points;
    TW_UINT16 last_condition = TWCC_SUCCESS;
};

// Prints a message on stderr, prefixed with the program name.
void PrintError(const char* format, ...);

}  // namespace twainscan

#endif
