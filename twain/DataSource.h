#ifndef TWAIN_DATASOURCE_H
#define TWAIN_DATASOURCE_H

// The data source behind DS_Entry: the TWAIN state machine from state 3
// (loaded, not open) to state 7 (a transfer under way), the triplets of
// DG_CONTROL and DG_IMAGE, and the notices it sends the application
// (MSG_XFERREADY, MSG_CLOSEDSREQ).
#include "HandleMemory.h"
#include "IOManagerScanner.h"
#include "Outcome.h"
#include "PageImage.h"
#include "ScanSettings.h"
#include "TwainDefinitions.h"

namespace twain_source {

class DataSource {
public:
    DataSource();
    // A notice still waiting would call into the unloaded source.
    ~DataSource() { CancelNotice(); }
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    TW_UINT16 Entry(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message,
                    TW_MEMREF data);

    // Sends the notice that waits, if any, through the DSM's entry. Called
    // from the application's message loop, after the triplet that made the
    // notice has returned.
    void SendWaitingNotice();

private:
    Outcome Dispatch(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message,
                     TW_MEMREF data);
    Outcome Control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data);
    Outcome Image(TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data);

    Outcome Identity(pTW_IDENTITY origin, TW_UINT16 message, TW_MEMREF data);
    Outcome OpenSource(pTW_IDENTITY origin, TW_IDENTITY* assigned);
    Outcome CloseSource();
    Outcome EntryPoint(TW_UINT16 message, TW_MEMREF data);
    Outcome Callback(TW_UINT16 message, TW_MEMREF data);
    Outcome Capability(TW_UINT16 message, TW_MEMREF data);
    Outcome UserInterface(TW_UINT16 message, TW_MEMREF data);
    Outcome Event(TW_UINT16 message, TW_MEMREF data);
    Outcome PendingXfers(TW_UINT16 message, TW_MEMREF data);
    Outcome SetupMemXfer(TW_UINT16 message, TW_MEMREF data);
    Outcome SetupFileXfer(TW_UINT16 message, TW_MEMREF data);
    Outcome XferGroup(TW_UINT16 message, TW_MEMREF data);
    Outcome Status(TW_UINT16 message, TW_MEMREF data);
    Outcome StatusUtf8(TW_UINT16 message, TW_MEMREF data);
    Outcome ImageInfo(TW_UINT16 message, TW_MEMREF data);
    Outcome ImageLayout(TW_UINT16 message, TW_MEMREF data);
    Outcome NativeXfer(TW_UINT16 message, TW_MEMREF data);
    Outcome MemXfer(TW_UINT16 message, TW_MEMREF data);
    Outcome FileXfer(TW_UINT16 message, TW_MEMREF data);

    bool InStates(int lowest, int highest) const { return state >= lowest && state <= highest; }
    // The checks before a transfer: state 6 (or 7 for a transfer that
    // `continues` there) and the negotiated mechanism; then the page,
    // scanned on the transfer's first call.
    Outcome CheckTransfer(TW_UINT16 mechanism, bool continues) const;
    Outcome ReadyToTransfer(TW_UINT16 mechanism, bool continues);
    // The page, scanned unless it is already.
    Outcome PageScanned();
    Outcome ScanPage();
    void FailTransfer();
    // The end of a transfer (MSG_ENDXFER, MSG_RESET): back to state 6 for
    // the next page or to state 5.
    void EndTransfer();
    bool HasEntry() const { return entry.DSM_Entry != nullptr; }
    HandleMemory& Memory();
    // A notice waits until the application's message loop runs again: a
    // DAT_EVENT then answers it, or a thread timer sends it through the DSM.
    void PostNotice(TW_UINT16 notice);
    void CancelNotice();
    TW_UINT16 TakeNotice();

    int state = 3;
    TW_UINT16 condition = TWCC_SUCCESS;
    TW_IDENTITY identity = {};
    TW_IDENTITY application = {};

    // The DSM's entry points, given by DAT_ENTRYPOINT (a TWAIN 2 DSM).
    TW_ENTRYPOINT entry = {};
    GlobalMemory global_memory;
    DsmMemory dsm_memory;

    ScanSettings settings;
    TW_SETUPFILEXFER file_setup = {};
    IOManagerScanner scanner;

    bool show_ui = false;
    bool transfer_failed = false;
    TW_INT16 pending = 0;
    PageImage page;
    unsigned long rows_sent = 0;

    TW_UINT16 waiting_notice = MSG_NULL;
    TW_UINTPTR notice_timer = 0;
};

DataSource& Source();

}  // namespace twain_source

#endif
