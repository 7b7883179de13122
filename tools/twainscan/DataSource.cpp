/*
 * Takes one source from lookup to closing, with the flags open and enabled recording how far it
 * got so that Disable and Close undo only what was done. Messages from the source come by two
 * routes: a callback that leaves them in a single slot shared by the whole process, and window
 * messages that ProcessMessages offers to the source. WaitForMessage polls both. Open has to
 * succeed before Enable, since the triplets are addressed with the identity it fills.
 */
#include "DataSource.h"

#include <string.h>

#include <atomic>

namespace twainscan {
namespace {

// How often the wait looks at the callback's message between window
// messages.
const DWORD POLL_MS = 20;

// The last message the source sent through the TWAIN 2 callback, MSG_NULL
// once taken.
std::atomic<TW_UINT16>& CalledMessage() {
    // Atomic because the source may call back on a thread other than the waiting one. There is one
    // slot, not a queue: a second message replaces one not yet taken.
    static std::atomic<TW_UINT16> message(MSG_NULL);
    return message;
}

TW_UINT16 OnSourceMessage(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg,
                          TW_MEMREF) {
    CalledMessage() = msg;
    return TWRC_SUCCESS;
}

}  // namespace

DataSource::DataSource(DataSourceManager& dsm) : dsm(dsm) { memset(&identity, 0, sizeof identity); }

// Disabling comes first because TWAIN closes a source only from state 4. The manager is held by
// reference and must outlive this object.
DataSource::~DataSource() {
    Disable();
    Close();
}

bool DataSource::Open(const std::string& name) {
    if (!Find(name)) return false;
    // Opening is addressed to the DSM, so the source argument is null and the identity found goes
    // along as data.
    if (dsm.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity) != TWRC_SUCCESS)
        return false;
    open = true;
    if (dsm.Twain2()) RegisterCallback();
    return true;
}

bool DataSource::Find(const std::string& name) {
    if (name.empty()) return dsm.SourceIdentity(MSG_GETDEFAULT, &identity) == TWRC_SUCCESS;
    TW_UINT16 rc = dsm.SourceIdentity(MSG_GETFIRST, &identity);
    while (rc == TWRC_SUCCESS) {
        // The product name must match exactly, case included.
        if (name == identity.ProductName) return true;
        rc = dsm.SourceIdentity(MSG_GETNEXT, &identity);
    }
    // Only the end of the list is reported here; Call has already printed a TWRC_FAILURE.
    if (rc == TWRC_ENDOFLIST)
        PrintError("no data source named '%s' (twainscan --list shows them)", name.c_str());
    return false;
}

void DataSource::RegisterCallback() {
    TW_CALLBACK callback;
    memset(&callback, 0, sizeof callback);
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&OnSourceMessage);
    // Emptied before registering, so that a message left by an earlier source is not taken for one
    // of this source.
    CalledMessage() = MSG_NULL;
    // A source that refuses is told through the message loop, which
    // WaitForMessage runs either way.
    Call(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
}

bool DataSource::Enable(HWND window) {
    parent = window;
    TW_USERINTERFACE ui;
    memset(&ui, 0, sizeof ui);
    ui.ShowUI = TW_FALSE;
    ui.ModalUI = TW_FALSE;
    ui.hParent = window;
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // TWRC_CHECKSTATUS means the source is enabled but could not keep its interface hidden, so it
    // needs MSG_DISABLEDS just the same.
    enabled = rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS;
    return enabled;
}

TW_UINT16 DataSource::WaitForMessage(unsigned long seconds) {
    const DWORD start = ::GetTickCount();
    const DWORD limit = seconds * 1000;
    for (;;) {
        const TW_UINT16 called = CalledMessage().exchange(MSG_NULL);
        if (called != MSG_NULL) return called;
        const TW_UINT16 posted = ProcessMessages();
        if (posted != MSG_NULL) return posted;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= limit) return MSG_NULL;
        // The callback only sets the slot and does not end the wait below, hence the cap of
        // POLL_MS; with 7 ms left it waits 7.
        const DWORD left = limit - elapsed;
        ::MsgWaitForMultipleObjects(0, NULL, FALSE, left < POLL_MS ? left : POLL_MS, QS_ALLINPUT);
    }
}

TW_UINT16 DataSource::ProcessMessages() {
    MSG message;
    while (::PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TW_EVENT event;
        memset(&event, 0, sizeof event);
        event.pEvent = &message;
        // TWRC_DSEVENT means the source consumed the window message, so it must not be dispatched
        // again. Returning at once leaves the rest of the queue for the next call.
        if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT) {
            if (event.TWMessage != MSG_NULL) return event.TWMessage;
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return MSG_NULL;
}

void DataSource::Disable() {
    if (!enabled) return;
    TW_USERINTERFACE ui;
    memset(&ui, 0, sizeof ui);
    ui.hParent = parent;
    Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    enabled = false;
}

void DataSource::Close() {
    if (!open) return;
    dsm.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
    open = false;
}

}  // namespace twainscan
