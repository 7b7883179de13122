/*
 * Loads a DSM library and passes every triplet through its one entry point. The order is Load,
 * Open, any number of Calls, then Close; Open and Call use the entry point without checking that
 * Load succeeded. Call also fetches the condition code behind a failure and prints it, so callers
 * need not report TWRC_FAILURE again. Whether entry_points is filled decides between the DSM's
 * memory functions and Windows global memory, and whether a source gets a callback.
 */
#include "DataSourceManager.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "TwainNames.h"

namespace twainscan {
namespace {

// Text too long for the field is cut to size - 1 characters; strncpy alone would leave it without
// a terminator.
void CopyText(char* field, size_t size, const char* text) {
    strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

// The application as the DSM and the sources see it: a TWAIN 2.4
// application of images that can take TWAIN 2 callbacks.
TW_IDENTITY ApplicationIdentity() {
    TW_IDENTITY identity;
    memset(&identity, 0, sizeof identity);
    identity.Version.MajorNum = TWAINSCAN_VERSION_MAJOR;
    identity.Version.MinorNum = TWAINSCAN_VERSION_MINOR;
    identity.Version.Language = TWLG_ENGLISH_USA;
    identity.Version.Country = TWCY_USA;
    CopyText(identity.Version.Info, sizeof identity.Version.Info, TWAINSCAN_VERSION);
    identity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    identity.ProtocolMinor = TWON_PROTOCOLMINOR;
    // DF_APP2 announces a TWAIN 2 application. The DSM answers by setting DF_DSM2 in this same
    // field, which Open then tests.
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    CopyText(identity.Manufacturer, sizeof identity.Manufacturer, "Quillorn");
    CopyText(identity.ProductFamily, sizeof identity.ProductFamily, "IOManager tools");
    CopyText(identity.ProductName, sizeof identity.ProductName, "twainscan");
    return identity;
}

std::string SystemFolder() {
    char folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so only a length below
    // MAX_PATH means the folder was written.
    return length > 0 && length < MAX_PATH ? std::string(folder) + "\\" : std::string();
}

}  // namespace

void PrintError(const char* format, ...) {
    fflush(stdout);  // the error follows what was printed before it
    fputs("twainscan: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}

DataSourceManager::DataSourceManager() : application(ApplicationIdentity()) {
    // A Size of zero is what makes Twain2() false until ReadEntryPoints succeeds.
    memset(&entry_points, 0, sizeof entry_points);
}

DataSourceManager::~DataSourceManager() {
    // MSG_CLOSEDSM runs code inside the library, so it has to precede FreeLibrary.
    Close();
    if (library) ::FreeLibrary(library);
}

bool DataSourceManager::Load(const std::string& given, std::string* error) {
    if (!given.empty()) {
        // A path given by the caller is the only one tried; there is no fallback to the system's
        // DSM.
        if (LoadFrom(given)) return true;
        *error = "cannot load the DSM " + given + " (error " + std::to_string(::GetLastError()) +
                 ") or it has no DSM_Entry";
        return false;
    }
    // The system's DSM from the system folder alone, never from the search
    // path.
    const std::string system = SystemFolder();
    // The order is the preference. A TWAINDSM.dll that exists but does not load, or has no
    // DSM_Entry, still lets twain_32.dll be tried.
    for (const char* name : {"TWAINDSM.dll", "twain_32.dll"}) {
        const std::string candidate = system + name;
        if (::GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES &&
            LoadFrom(candidate))
            return true;
    }
    *error = "no Data Source Manager: neither TWAINDSM.dll nor twain_32.dll in " + system;
    return false;
}

bool DataSourceManager::LoadFrom(const std::string& candidate) {
    const HMODULE loaded = ::LoadLibraryA(candidate.c_str());
    if (!loaded) return false;
    const FARPROC found = ::GetProcAddress(loaded, "DSM_Entry");
    // The error code is set after FreeLibrary, which could otherwise replace it before Load puts
    // it in its message.
    if (!found) {
        ::FreeLibrary(loaded);
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    // The members change only once both steps have succeeded, so a rejected candidate leaves
    // nothing behind for the next one.
    library = loaded;
    entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(found));
    path = candidate;
    return true;
}

bool DataSourceManager::Open(HWND window) {
    // Kept in a member because MSG_CLOSEDSM passes the address of the same handle again.
    parent = window;
    // The parent is passed as a pointer to the window handle.
    if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) return false;
    open = true;
    // MSG_OPENDSM received the application's identity by pointer, so this reads the DSM's answer
    // and not the value set at construction.
    if (application.SupportedGroups & DF_DSM2) ReadEntryPoints();
    return true;
}

void DataSourceManager::ReadEntryPoints() {
    TW_ENTRYPOINT points;
    memset(&points, 0, sizeof points);
    // The DSM expects the caller to state the structure's size before the call.
    points.Size = sizeof points;
    const bool complete =
        Call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &points) == TWRC_SUCCESS &&
        points.DSM_MemAllocate && points.DSM_MemFree && points.DSM_MemLock && points.DSM_MemUnlock;
    // Without all four memory functions the tool stays with TWAIN 1.
    if (complete) entry_points = points;
}

void DataSourceManager::Close() {
    if (!open) return;
    Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    open = false;
    // From here on the memory functions use global memory, so handles from a TWAIN 2 DSM have to
    // be freed before Close.
    memset(&entry_points, 0, sizeof entry_points);
}

TW_UINT16 DataSourceManager::Call(TW_IDENTITY* source, TW_UINT32 group, TW_UINT16 dat,
                                  TW_UINT16 msg, TW_MEMREF data) {
    const TW_UINT16 rc = entry(&application, source, group, dat, msg, data);
    // Codes such as TWRC_XFERDONE, TWRC_ENDOFLIST and TWRC_DSEVENT are ordinary answers and leave
    // last_condition as it was.
    if (rc != TWRC_FAILURE && rc != TWRC_CHECKSTATUS) return rc;
    // Asked at once, since a further triplet may replace the condition held by the destination.
    last_condition = ConditionCode(source);
    if (rc == TWRC_FAILURE) {
        PrintError("%s / %s / %s failed: %s, %s", GroupName(group).c_str(), DataName(dat).c_str(),
                   MessageName(msg).c_str(), ReturnCodeName(rc).c_str(),
                   ConditionCodeName(last_condition).c_str());
    }
    return rc;
}

TW_UINT16 DataSourceManager::SourceIdentity(TW_UINT16 msg, TW_IDENTITY* identity) {
    memset(identity, 0, sizeof *identity);
    return Call(nullptr, DG_CONTROL, DAT_IDENTITY, msg, identity);
}

TW_UINT16 DataSourceManager::ConditionCode(TW_IDENTITY* source) {
    TW_STATUS status;
    memset(&status, 0, sizeof status);
    // Goes straight to the entry point: through Call, a failing status query would ask for its own
    // status without end. TWCC_BUMMER, the general failure, stands in when no code can be had.
    if (entry(&application, source, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
        return TWCC_BUMMER;
    return status.ConditionCode;
}

TW_HANDLE DataSourceManager::Allocate(TW_UINT32 size) {
    // GHND gives movable, zeroed memory, so the handle must go through Lock for a pointer. Lock,
    // Unlock and Free make the same choice, which keeps a handle with the allocator it came from.
    return Twain2() ? entry_points.DSM_MemAllocate(size) : ::GlobalAlloc(GHND, size);
}

void* DataSourceManager::Lock(TW_HANDLE handle) {
    return Twain2() ? entry_points.DSM_MemLock(handle) : ::GlobalLock(handle);
}

void DataSourceManager::Unlock(TW_HANDLE handle) {
    if (Twain2())
        entry_points.DSM_MemUnlock(handle);
    else
        ::GlobalUnlock(handle);
}

void DataSourceManager::Free(TW_HANDLE handle) {
    if (!handle) return;
    if (Twain2())
        entry_points.DSM_MemFree(handle);
    else
        ::GlobalFree(handle);
}

}  // namespace twainscan
