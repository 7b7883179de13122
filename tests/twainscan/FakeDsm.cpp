// A TWAIN 2 Data Source Manager for tests, as the Windows DSM behaves
// towards an application and a source that both speak TWAIN 2: it sets
// DF_DSM2, hands out its entry points (DAT_ENTRYPOINT, global memory),
// sends DAT_ENTRYPOINT to a DF_DS2 source before MSG_OPENDS, keeps the
// application's callback (DAT_CALLBACK) and calls it when the source sends
// DAT_NULL. Its one source is qortwain.ds beside it, loaded by full path
// with the DSM's folder as the current folder, as the Windows DSM does.
#include <windows.h>

#include <string.h>

#include <string>

#include "TwainDefinitions.h"

namespace {

const TW_UINT32 APPLICATION_ID = 1;
// Must differ from the application's id: DSM_Entry tells the direction of a call by comparing the
// origin's id with this one.
const TW_UINT32 SOURCE_ID = 2;

// Everything the DSM remembers between calls, for one application and one source. The object is
// static, so the two identities without an initialiser begin as zeros.
struct State {
    HMODULE source_library = NULL;
    DSENTRYPROC source_entry = nullptr;
    TW_IDENTITY source;
    // Copied when the DSM is opened, and passed as the destination whenever the callback is
    // called.
    TW_IDENTITY application;
    DSMENTRYPROC callback = nullptr;
    TW_UINT16 condition = TWCC_SUCCESS;
};

State& Dsm() {
    static State state;
    return state;
}

// Looks up the module by the address of one of its own functions, which finds this DLL and not the
// program that loaded it. The reference count is left alone, so nothing has to be released. The
// trailing backslash stays: C:\t\fakedsm.dll gives C:\t\.
std::string OwnFolder() {
    HMODULE self = NULL;
    ::GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&Dsm), &self);
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(self, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// These four are handed out as entry points, so application and source take their memory from the
// same allocator, and either can free what the other allocated.
TW_HANDLE Allocate(TW_UINT32 size) { return ::GlobalAlloc(GHND, size); }
void Free(TW_HANDLE handle) { ::GlobalFree(handle); }
TW_MEMREF Lock(TW_HANDLE handle) { return ::GlobalLock(handle); }
void Unlock(TW_HANDLE handle) { ::GlobalUnlock(handle); }

// Stores the condition for a later DAT_STATUS and returns TWRC_FAILURE, so that callers can report
// a failure in one return statement.
TW_UINT16 Fail(TW_UINT16 condition) {
    Dsm().condition = condition;
    return TWRC_FAILURE;
}

bool LoadSource() {
    State& dsm = Dsm();
    if (dsm.source_library) return true;
    const std::string folder = OwnFolder();
    char previous[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, previous);
    ::SetCurrentDirectoryA(folder.c_str());
    // The current folder is put back right after the load and before its result is examined, so a
    // failed load doesn't leave the process in another folder.
    dsm.source_library = ::LoadLibraryA((folder + "qortwain.ds").c_str());
    ::SetCurrentDirectoryA(previous);
    if (!dsm.source_library) return false;
    dsm.source_entry = reinterpret_cast<DSENTRYPROC>(
        reinterpret_cast<void*>(::GetProcAddress(dsm.source_library, "DS_Entry")));
    return dsm.source_entry != nullptr;
}

// Clearing the entry point is what marks the source as closed: DSM_Entry then answers
// TWCC_BADDEST, and a second MSG_CLOSEDS gets TWCC_SEQERROR.
void UnloadSource() {
    State& dsm = Dsm();
    if (dsm.source_library) ::FreeLibrary(dsm.source_library);
    dsm.source_library = NULL;
    dsm.source_entry = nullptr;
}

TW_UINT16 SourceIdentity(pTW_IDENTITY application, pTW_IDENTITY out) {
    if (!LoadSource()) return Fail(TWCC_NODS);
    State& dsm = Dsm();
    memset(&dsm.source, 0, sizeof dsm.source);
    dsm.source.Id = SOURCE_ID;
    const TW_UINT16 rc =
        dsm.source_entry(application, DG_CONTROL, DAT_IDENTITY, MSG_GET, &dsm.source);
    if (rc != TWRC_SUCCESS) return Fail(TWCC_NODS);
    // Set again because the source has filled in the whole structure and may have overwritten the
    // id given to it.
    dsm.source.Id = SOURCE_ID;
    *out = dsm.source;
    return TWRC_SUCCESS;
}

// Declared ahead because the entry point table needs the address of DSM_Entry, which is defined
// further down and outside this namespace.
DSMENTRYPROC OwnEntry();

TW_UINT16 OpenSource(pTW_IDENTITY application, pTW_IDENTITY identity) {
    State& dsm = Dsm();
    const TW_UINT16 listed = SourceIdentity(application, identity);
    if (listed != TWRC_SUCCESS) return listed;
    // The source's groups are known because SourceIdentity has just fetched them. The entry points
    // must arrive before MSG_OPENDS, so that the source has the DSM's memory functions while it
    // opens.
    if (dsm.source.SupportedGroups & DF_DS2) {
        TW_ENTRYPOINT points = {sizeof(TW_ENTRYPOINT), OwnEntry(), Allocate, Free, Lock, Unlock};
        dsm.source_entry(application, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &points);
    }
    const TW_UINT16 rc =
        dsm.source_entry(application, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &dsm.source);
    if (rc != TWRC_SUCCESS) {
        TW_STATUS status = {};
        // The reason has to be fetched while the source is still loaded. Fail then keeps it for
        // the application's DAT_STATUS.
        dsm.source_entry(application, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        UnloadSource();
        return Fail(status.ConditionCode);
    }
    *identity = dsm.source;
    return TWRC_SUCCESS;
}

// A triplet of the application to the DSM itself.
TW_UINT16 ToManager(pTW_IDENTITY application, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    State& dsm = Dsm();
    // DAT_STATUS reports the condition of the triplet before it.
    if (dat == DAT_STATUS && msg == MSG_GET) {
        // Returns before the condition is reset below, so asking for the status doesn't erase it.
        static_cast<TW_STATUS*>(data)->ConditionCode = dsm.condition;
        return TWRC_SUCCESS;
    }
    dsm.condition = TWCC_SUCCESS;
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
        application->Id = APPLICATION_ID;
        // Added to the application's own flags, and before the copy is taken, so the stored
        // identity carries both the id and DF_DSM2.
        application->SupportedGroups |= DF_DSM2;
        dsm.application = *application;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) return TWRC_SUCCESS;
    if (dat == DAT_ENTRYPOINT && msg == MSG_GET) {
        TW_ENTRYPOINT* points = static_cast<TW_ENTRYPOINT*>(data);
        *points = {sizeof(TW_ENTRYPOINT), OwnEntry(), Allocate, Free, Lock, Unlock};
        return TWRC_SUCCESS;
    }
    pTW_IDENTITY identity = static_cast<pTW_IDENTITY>(data);
    if (dat != DAT_IDENTITY) return Fail(TWCC_BADPROTOCOL);
    switch (msg) {
    case MSG_GETFIRST:
    case MSG_GETDEFAULT: return SourceIdentity(application, identity);
    // There is a single source, so the list ends after MSG_GETFIRST.
    case MSG_GETNEXT: return TWRC_ENDOFLIST;
    case MSG_OPENDS: return OpenSource(application, identity);
    case MSG_CLOSEDS: {
        if (!dsm.source_entry) return Fail(TWCC_SEQERROR);
        const TW_UINT16 rc =
            dsm.source_entry(application, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &dsm.source);
        // A source that refuses to close stays loaded, and the application can try again.
        if (rc == TWRC_SUCCESS) UnloadSource();
        return rc;
    }
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

}  // namespace

// The one entrance for both sides. A call from the source goes to the application's callback, a
// call without a destination is for the DSM itself, and the rest goes to the open source.
extern "C" __declspec(dllexport) TW_UINT16
    DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
              TW_MEMREF data) {
    State& dsm = Dsm();
    if (origin && origin->Id == SOURCE_ID) {
        // The source tells the application: MSG_XFERREADY, MSG_CLOSEDSREQ.
        if (dat != DAT_NULL || !dsm.callback) return TWRC_FAILURE;
        dsm.callback(origin, &dsm.application, DG_CONTROL, DAT_NULL, msg, NULL);
        return TWRC_SUCCESS;
    }
    if (!dest) return ToManager(origin, dat, msg, data);
    if (!dsm.source_entry || dest->Id != SOURCE_ID) return Fail(TWCC_BADDEST);
    // Kept here and not forwarded: it is the DSM that calls the application back, when the source
    // reports a notice.
    if (dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK) {
        dsm.callback =
            reinterpret_cast<DSMENTRYPROC>(static_cast<TW_CALLBACK*>(data)->CallBackProc);
        return TWRC_SUCCESS;
    }
    // The source's result is returned unchanged. Its condition code stays with the source, and the
    // application's DAT_STATUS for it takes this same path.
    return dsm.source_entry(origin, dg, dat, msg, data);
}

namespace {

DSMENTRYPROC OwnEntry() { return &DSM_Entry; }

}  // namespace
