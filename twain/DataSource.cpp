/*
 * Answers the TWAIN triplets for one scanner: Entry hands each to Dispatch, which finds the
 * handler by group and data type, and keeps the condition code for a later DAT_STATUS. The
 * handlers share `state`: opening moves it from 3 to 4, enabling to 5, taking the MSG_XFERREADY
 * notice to 6, a successful transfer to 7, and EndTransfer back to 6 or 5. A notice waits until a
 * timer or MSG_PROCESSEVENT takes it, whichever comes first. A page is scanned by the first
 * transfer call that needs it and kept until the transfer ends or the scan fails.
 */
#include "DataSource.h"

#include <windows.h>

#include <string.h>

#include "Capabilities.h"
#include "ConditionTexts.h"
#include "ModuleFiles.h"

namespace twain_source {
namespace {

const char DEFAULT_FILE_NAME[] = "TWAIN.BMP";
// The settings file beside the source, under this name whatever the source's
// own (Wine's DSM loads it as sane.ds): [Scanner] Network=1 chooses the
// network scanner.
const char SETTINGS_FILE_NAME[] = "qortwain.ini";
const char SETTINGS_SECTION[] = "Scanner";
const char NETWORK_KEY[] = "Network";
// The largest memory-transfer buffer the source prefers.
const unsigned long PREFERRED_STRIP_BYTES = 65536;

// `text` cut to fit `size` characters with its zero.
void CopyText(char* out, size_t size, const char* text) {
    // `size` must be at least 1, or `size - 1` wraps around. With size 34, a text of 40 characters
    // is cut to 33 and its zero.
    const size_t length = strlen(text) < size - 1 ? strlen(text) : size - 1;
    memcpy(out, text, length);
    out[length] = '\0';
}

// The Id stays 0 until OpenSource copies the one the DSM assigned.
TW_IDENTITY OwnIdentity() {
    TW_IDENTITY own = {};
    own.Version.MajorNum = QORTWAIN_VERSION_MAJOR;
    own.Version.MinorNum = QORTWAIN_VERSION_MINOR;
    own.Version.Language = TWLG_ENGLISH_USA;
    own.Version.Country = TWCY_USA;
    CopyText(own.Version.Info, sizeof(own.Version.Info), QORTWAIN_VERSION);
    own.ProtocolMajor = TWON_PROTOCOLMAJOR;
    own.ProtocolMinor = TWON_PROTOCOLMINOR;
    // DF_DS2 tells a TWAIN 2 DSM that this source speaks the newer protocol, with DAT_ENTRYPOINT
    // and callbacks.
    own.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    CopyText(own.Manufacturer, sizeof(own.Manufacturer), "Quillorn");
    CopyText(own.ProductFamily, sizeof(own.ProductFamily), "SIM");
    CopyText(own.ProductName, sizeof(own.ProductName), "Quillorn SIM-1");
    return own;
}

TW_SETUPFILEXFER DefaultFileSetup() {
    TW_SETUPFILEXFER setup = {};
    CopyText(setup.FileName, sizeof(setup.FileName), DEFAULT_FILE_NAME);
    setup.Format = TWFF_BMP;
    return setup;
}

// False is the answer for every obstacle: the module's place unknown, a path too long, no file or
// no key. OpenSource asks again at each opening, so an edited setting counts from the next one.
bool NetworkChosen() {
    capture::ModuleFiles files;
    char path[capture::PATH_TEXT_SIZE];
    if (!files.Locate()) return false;
    files.BesideModule(SETTINGS_FILE_NAME, path);
    // The path has to be a full one, because Windows looks for a bare file name in its own
    // directory.
    return capture::FitsPath(path) &&
           ::GetPrivateProfileIntA(SETTINGS_SECTION, NETWORK_KEY, 0, path) != 0;
}

// The DSM's entry for the notices: the one DAT_ENTRYPOINT gave, else the
// entry of the TWAIN 1 DSM that loaded the source.
DSMENTRYPROC LoadedDsmEntry() {
    // GetModuleHandleA finds the DSM only if it is loaded already and takes no reference to it, so
    // there is nothing to release.
    HMODULE dsm = ::GetModuleHandleA("twain_32.dll");
    return dsm ? reinterpret_cast<DSMENTRYPROC>(::GetProcAddress(dsm, "DSM_Entry")) : nullptr;
}

// A timer of SetTimer repeats until it is killed. It is killed before the notice goes out, because
// the application may run a message loop while it handles the notice, and the timer would fire
// again there.
void CALLBACK NoticeTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(NULL, timer);
    Source().SendWaitingNotice();
}

}  // namespace

// `dsm_memory` starts on an empty entry point and stays out of use until EntryPoint replaces it;
// Memory() hands out `global_memory` till then.
DataSource::DataSource()
    : identity(OwnIdentity()), dsm_memory(TW_ENTRYPOINT()), file_setup(DefaultFileSetup()) {}

// The condition is stored after successes as well, so DAT_STATUS describes the latest other
// triplet and not an older failure. Status requests leave it alone and can be repeated with the
// same answer.
TW_UINT16 DataSource::Entry(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message,
                            TW_MEMREF data) {
    const Outcome outcome = Dispatch(origin, group, dat, message, data);
    // DAT_STATUS reports the condition of the triplet before it.
    if (!(group == DG_CONTROL && (dat == DAT_STATUS || dat == DAT_STATUSUTF8)))
        condition = outcome.condition_code;
    return outcome.return_code;
}

Outcome DataSource::Dispatch(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message,
                             TW_MEMREF data) {
    // The mask drops flag bits above the data groups, so that they do not spoil the comparison.
    switch (group & DG_MASK) {
    case DG_CONTROL: return Control(origin, dat, message, data);
    case DG_IMAGE: return Image(dat, message, data);
    default: return Failure(TWCC_BADPROTOCOL);
    }
}

Outcome DataSource::Control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data) {
    switch (dat) {
    case DAT_IDENTITY: return Identity(origin, message, data);
    case DAT_ENTRYPOINT: return EntryPoint(message, data);
    case DAT_CALLBACK:
    case DAT_CALLBACK2: return Callback(message, data);
    case DAT_CAPABILITY: return Capability(message, data);
    case DAT_USERINTERFACE: return UserInterface(message, data);
    case DAT_EVENT: return Event(message, data);
    case DAT_PENDINGXFERS: return PendingXfers(message, data);
    case DAT_SETUPMEMXFER: return SetupMemXfer(message, data);
    case DAT_SETUPFILEXFER: return SetupFileXfer(message, data);
    case DAT_XFERGROUP: return XferGroup(message, data);
    case DAT_STATUS: return Status(message, data);
    case DAT_STATUSUTF8: return StatusUtf8(message, data);
    default: return Failure(TWCC_BADPROTOCOL);
    }
}

Outcome DataSource::Image(TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data) {
    switch (dat) {
    case DAT_IMAGEINFO: return ImageInfo(message, data);
    case DAT_IMAGELAYOUT: return ImageLayout(message, data);
    case DAT_IMAGENATIVEXFER: return NativeXfer(message, data);
    case DAT_IMAGEMEMXFER: return MemXfer(message, data);
    case DAT_IMAGEFILEXFER: return FileXfer(message, data);
    default: return Failure(TWCC_BADPROTOCOL);
    }
}

// The choice follows the DSM: once it has given its entry point, handles shared with the
// application must come from the DSM's own memory functions, since the application frees them the
// same way. Handlers ask here at each use and keep no choice of their own.
HandleMemory& DataSource::Memory() {
    if (HasEntry()) return dsm_memory;
    return global_memory;
}

// ---------------------------------------------------------------------------
// Identity, entry point, callbacks
// ---------------------------------------------------------------------------

Outcome DataSource::Identity(pTW_IDENTITY origin, TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET && message != MSG_OPENDS && message != MSG_CLOSEDS)
        return Failure(TWCC_BADPROTOCOL);
    // Closing needs no data, so it is answered before the null check.
    if (message == MSG_CLOSEDS) return CloseSource();
    TW_IDENTITY* out = static_cast<TW_IDENTITY*>(data);
    if (!out) return Failure(TWCC_BADVALUE);
    if (message == MSG_OPENDS) return OpenSource(origin, out);
    // MSG_GET: the DSM keeps the Id it gave.
    const TW_UINT32 id = out->Id;
    *out = identity;
    out->Id = id;
    return Answer(TWRC_SUCCESS);
}

Outcome DataSource::OpenSource(pTW_IDENTITY origin, TW_IDENTITY* assigned) {
    // Any state but 3 means the source is open, and it serves one application at a time.
    if (state != 3) return Failure(TWCC_MAXCONNECTIONS);
    scanner.UseNetwork(NetworkChosen());
    const OpenResult opened = scanner.Open();
    if (opened == OpenResult::NoLibrary) return Failure(TWCC_BUMMER);
    if (opened == OpenResult::NoScanner) return Failure(TWCC_CHECKDEVICEONLINE);
    // The DSM finds the source of a notice by the Id it gave here.
    identity.Id = assigned->Id;
    *assigned = identity;
    // A copy, because SendWaitingNotice needs the application's identity long after this call has
    // returned.
    application = origin ? *origin : TW_IDENTITY();
    // Each session begins with default settings and file name; nothing negotiated in an earlier
    // one carries over.
    settings = ScanSettings();
    file_setup = DefaultFileSetup();
    // The state changes last, so an opening that failed above leaves the source in state 3, ready
    // for another try.
    state = 4;
    return Answer(TWRC_SUCCESS);
}

// A source enabled or transferring stays open: a DSM unloads a source that
// accepted MSG_CLOSEDS at once.
Outcome DataSource::CloseSource() {
    if (state != 4) return Failure(TWCC_SEQERROR);
    scanner.Close();
    // A timer still running would call NoticeTimer in a module the DSM may have unloaded by then.
    CancelNotice();
    state = 3;
    return Answer(TWRC_SUCCESS);
}

Outcome DataSource::EntryPoint(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_SET) return Failure(TWCC_BADPROTOCOL);
    // The entry point has to arrive before the source is opened; later, handles from the other
    // memory could already be in use.
    if (state != 3) return Failure(TWCC_SEQERROR);
    const TW_ENTRYPOINT* given = static_cast<const TW_ENTRYPOINT*>(data);
    // A larger structure is accepted, a smaller one is not. Both the DSM's entry and its memory
    // functions must be there, as Memory() and SendWaitingNotice rely on them once HasEntry()
    // holds.
    if (!given || given->Size < sizeof(TW_ENTRYPOINT) || !given->DSM_Entry ||
        !DsmMemory::Complete(*given))
        return Failure(TWCC_BADVALUE);
    entry = *given;
    dsm_memory = DsmMemory(entry);
    return Answer(TWRC_SUCCESS);
}

// A TWAIN 2 DSM calls the application's callback when the source sends it a
// notice; a TWAIN 1 DSM (Wine's) has no callbacks and posts the notice to
// the message loop instead, so a registration that such a DSM passes on is
// refused and the application keeps to its message loop.
Outcome DataSource::Callback(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_REGISTER_CALLBACK) return Failure(TWCC_BADPROTOCOL);
    if (state != 4) return Failure(TWCC_SEQERROR);
    if (!data) return Failure(TWCC_BADVALUE);
    if (!HasEntry()) return Failure(TWCC_BADPROTOCOL);
    // There is nothing to store: SendWaitingNotice calls the DSM's entry, and the DSM knows the
    // application's callback.
    return Answer(TWRC_SUCCESS);
}

// ---------------------------------------------------------------------------
// Capabilities, user interface, events and notices
// ---------------------------------------------------------------------------

Outcome DataSource::Capability(TW_UINT16 message, TW_MEMREF data) {
    switch (message) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_QUERYSUPPORT:
    case MSG_SET:
    case MSG_RESET:
    case MSG_RESETALL: break;
    default: return Failure(TWCC_BADPROTOCOL);
    }
    // Values can be read in states 4 to 7 but changed only in state 4. The settings therefore hold
    // still from enabling to disabling, and GeometryOf(settings) keeps matching the scanned page.
    if (!InStates(4, ChangesCapability(message) ? 4 : 7)) return Failure(TWCC_SEQERROR);
    TW_CAPABILITY* capability = static_cast<TW_CAPABILITY*>(data);
    // MSG_RESETALL names no single capability, so it is the one message that may reach
    // NegotiateCapability with null.
    if (!capability && message != MSG_RESETALL) return Failure(TWCC_BADVALUE);
    return NegotiateCapability(settings, Memory(), message, capability);
}

// The source has no user interface of its own. ShowUI true is taken as
// "scan with the settings as they are", as if the user pressed Scan at once;
// when the last transfer of such a session ends, the source asks to be
// closed (MSG_CLOSEDSREQ), as the user closing its window would.
// MSG_ENABLEDSUIONLY (a user interface to edit the settings) is refused.
Outcome DataSource::UserInterface(TW_UINT16 message, TW_MEMREF data) {
    const TW_USERINTERFACE* ui = static_cast<const TW_USERINTERFACE*>(data);
    switch (message) {
    case MSG_ENABLEDS:
        if (state != 4) return Failure(TWCC_SEQERROR);
        if (!ui) return Failure(TWCC_BADVALUE);
        show_ui = ui->ShowUI != TW_FALSE;
        transfer_failed = false;
        // An xfer_count of -1 asks for as many pages as there are, which counts as one here; an
        // xfer_count of 3 leaves three pending.
        pending = settings.xfer_count == -1 ? TW_INT16(1) : settings.xfer_count;
        state = 5;
        // The notice is only queued, so the application gets its answer to MSG_ENABLEDS before it
        // hears MSG_XFERREADY. The state must be 5 by the time the notice is taken, or TakeNotice
        // would not move on to 6.
        PostNotice(MSG_XFERREADY);
        return Answer(TWRC_SUCCESS);
    case MSG_DISABLEDS:
        if (state != 5) return Failure(TWCC_SEQERROR);
        // Without this, an untaken notice would still reach the application after it had disabled
        // the source.
        CancelNotice();
        pending = 0;
        state = 4;
        return Answer(TWRC_SUCCESS);
    default: return Failure(TWCC_BADPROTOCOL);  // MSG_ENABLEDSUIONLY among them
    }
}

Outcome DataSource::Event(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_PROCESSEVENT) return Failure(TWCC_BADPROTOCOL);
    if (!InStates(5, 7)) return Failure(TWCC_SEQERROR);
    TW_EVENT* event = static_cast<TW_EVENT*>(data);
    if (!event) return Failure(TWCC_BADVALUE);
    // The window message in the event is not looked at: any event the application passes in
    // fetches the waiting notice. Taking it stops the timer, so the same notice is not sent a
    // second time through the DSM.
    event->TWMessage = TakeNotice();
    return Answer(event->TWMessage == MSG_NULL ? TWRC_NOTDSEVENT : TWRC_DSEVENT);
}

// At most one notice waits, and a new one replaces the old. The timer belongs to no window, so
// Windows picks its id, and it fires only when this thread's message loop dispatches it. If no
// timer can be had, the notice still waits for MSG_PROCESSEVENT.
void DataSource::PostNotice(TW_UINT16 notice) {
    CancelNotice();
    waiting_notice = notice;
    notice_timer = ::SetTimer(NULL, 0, 0, NoticeTimer);
}

// Clears the timer and the notice together, so a second call changes nothing.
void DataSource::CancelNotice() {
    if (notice_timer) ::KillTimer(NULL, notice_timer);
    notice_timer = 0;
    waiting_notice = MSG_NULL;
}

TW_UINT16 DataSource::TakeNotice() {
    // Read first, because CancelNotice clears it.
    const TW_UINT16 notice = waiting_notice;
    CancelNotice();
    // The application learns that a page is ready: state 6.
    if (notice == MSG_XFERREADY && state == 5) state = 6;
    return notice;
}

void DataSource::SendWaitingNotice() {
    notice_timer = 0;  // the timer is killed already
    // TakeNotice has set state 6 before the DSM is called below, so an application that starts its
    // transfer inside the callback finds the right state.
    const TW_UINT16 notice = TakeNotice();
    if (notice == MSG_NULL) return;
    DSMENTRYPROC dsm = HasEntry() ? entry.DSM_Entry : LoadedDsmEntry();
    if (dsm) dsm(&identity, &application, DG_CONTROL, DAT_NULL, notice, nullptr);
}

// ---------------------------------------------------------------------------
// Transfer set-up and the end of transfers
// ---------------------------------------------------------------------------

Outcome DataSource::PendingXfers(TW_UINT16 message, TW_MEMREF data) {
    // `out` may be null: the message still takes effect and only the count goes unreported.
    TW_PENDINGXFERS* out = static_cast<TW_PENDINGXFERS*>(data);
    switch (message) {
    case MSG_GET:
        if (!InStates(4, 7)) return Failure(TWCC_SEQERROR);
        break;
    case MSG_ENDXFER:
        if (!InStates(6, 7)) return Failure(TWCC_SEQERROR);
        // After a failed scan `pending` is 0 already and must not go below it. With 3 pending,
        // MSG_ENDXFER leaves 2, and the source waits in state 6 for the next page.
        if (pending > 0) --pending;
        EndTransfer();
        break;
    case MSG_RESET:
        // Only state 6 will do: a transfer under way in state 7 has to be ended with MSG_ENDXFER
        // first.
        if (state != 6) return Failure(TWCC_SEQERROR);
        pending = 0;
        EndTransfer();
        break;
    default: return Failure(TWCC_BADPROTOCOL);
    }
    if (out) {
        out->Count = static_cast<TW_UINT16>(pending);
        out->EOJ = 0;
    }
    return Answer(TWRC_SUCCESS);
}

void DataSource::EndTransfer() {
    // The empty page is what makes PageScanned scan again for the next transfer, and `rows_sent`
    // must restart with it.
    page.Release();
    rows_sent = 0;
    // The next page is ready at once in state 6, with no second MSG_XFERREADY.
    if (pending > 0) {
        state = 6;
        return;
    }
    state = 5;
    // An application that showed no interface and had no failure disables the source by itself, so
    // it gets no notice.
    if (show_ui || transfer_failed) PostNotice(MSG_CLOSEDSREQ);
}

Outcome DataSource::SetupMemXfer(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    if (!InStates(4, 6)) return Failure(TWCC_SEQERROR);
    TW_SETUPMEMXFER* out = static_cast<TW_SETUPMEMXFER*>(data);
    if (!out) return Failure(TWCC_BADVALUE);
    const PageGeometry geometry = GeometryOf(settings);
    const unsigned long row = geometry.PaddedRowBytes();
    // Preferred is the largest whole number of rows within 65536 bytes: rows of 5000 bytes give 13
    // rows, or 65000 bytes. A row of 70000 bytes gives 0, which is raised to one row below,
    // because MemXfer refuses a buffer smaller than a row.
    const unsigned long rows = PREFERRED_STRIP_BYTES / row;
    out->MinBufSize = row;
    out->MaxBufSize = row * geometry.height;
    out->Preferred = (rows > 0 ? rows : 1) * row;
    return Answer(TWRC_SUCCESS);
}

Outcome DataSource::SetupFileXfer(TW_UINT16 message, TW_MEMREF data) {
    TW_SETUPFILEXFER* setup = static_cast<TW_SETUPFILEXFER*>(data);
    if (message != MSG_GET && message != MSG_GETDEFAULT && message != MSG_SET &&
        message != MSG_RESET)
        return Failure(TWCC_BADPROTOCOL);
    // The file name may still change in state 6, between pages; going back to the default is for
    // state 4 only.
    if (!InStates(4, message == MSG_RESET ? 4 : 6)) return Failure(TWCC_SEQERROR);
    if (!setup) return Failure(TWCC_BADVALUE);
    switch (message) {
    case MSG_SET: {
        // The name is later used as a C string, so its zero must lie inside the field.
        const bool terminated = memchr(setup->FileName, '\0', sizeof(setup->FileName)) != nullptr;
        if (!terminated || setup->FileName[0] == '\0' || setup->Format != TWFF_BMP)
            return Failure(TWCC_BADVALUE);
        file_setup = *setup;
        file_setup.VRefNum = 0;
        return Answer(TWRC_SUCCESS);
    }
    // Goes on to the copy below, so the application gets the restored default back.
    case MSG_RESET: file_setup = DefaultFileSetup(); break;
    default: break;
    }
    *setup = message == MSG_GETDEFAULT ? DefaultFileSetup() : file_setup;
    return Answer(TWRC_SUCCESS);
}

// Images are the only data the source transfers.
Outcome DataSource::XferGroup(TW_UINT16 message, TW_MEMREF data) {
    TW_UINT32* group = static_cast<TW_UINT32*>(data);
    if (message != MSG_GET && message != MSG_SET) return Failure(TWCC_BADPROTOCOL);
    if (!InStates(4, 6)) return Failure(TWCC_SEQERROR);
    if (!group) return Failure(TWCC_BADVALUE);
    // Setting changes nothing; it only confirms that DG_IMAGE is the one group accepted.
    if (message == MSG_SET)
        return *group == DG_IMAGE ? Answer(TWRC_SUCCESS) : Failure(TWCC_BADVALUE);
    *group = DG_IMAGE;
    return Answer(TWRC_SUCCESS);
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

Outcome DataSource::Status(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    TW_STATUS* out = static_cast<TW_STATUS*>(data);
    if (!out) return Failure(TWCC_BADVALUE);
    out->ConditionCode = condition;
    out->Data = 0;
    return Answer(TWRC_SUCCESS);
}

// The text of the condition code the application passes in Status, in a new
// handle of the DSM's memory that the application frees.
Outcome DataSource::StatusUtf8(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    TW_STATUSUTF8* out = static_cast<TW_STATUSUTF8*>(data);
    if (!out) return Failure(TWCC_BADVALUE);
    const char* text = ConditionText(out->Status.ConditionCode);
    // The size counts the closing zero: "Success" takes 8 bytes. The application gets the same
    // number in Size.
    const TW_UINT32 size = static_cast<TW_UINT32>(strlen(text) + 1);
    HandleMemory& memory = Memory();
    TW_HANDLE handle = memory.Allocate(size);
    if (!handle) return Failure(TWCC_LOWMEMORY);
    {
        LockedHandle locked(memory, handle);
        if (!locked.Bytes()) {
            // The application has not seen this handle yet, so it must be freed here.
            memory.Free(handle);
            return Failure(TWCC_LOWMEMORY);
        }
        memcpy(locked.Bytes(), text, size);
    }
    out->Size = size;
    out->UTF8string = handle;
    return Answer(TWRC_SUCCESS);
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

Outcome DataSource::ImageInfo(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    if (!InStates(6, 7)) return Failure(TWCC_SEQERROR);
    TW_IMAGEINFO* info = static_cast<TW_IMAGEINFO*>(data);
    if (!info) return Failure(TWCC_BADVALUE);
    // Before the scan the figures come from the settings, afterwards from the page. They agree,
    // because ScanPage allocates the page from the same settings.
    const PageGeometry geometry = page.Empty() ? GeometryOf(settings) : page.Geometry();
    const bool grey = geometry.bits == 8;
    *info = TW_IMAGEINFO();
    info->XResolution = ToFix32(settings.x_dpi);
    info->YResolution = ToFix32(settings.y_dpi);
    info->ImageWidth = static_cast<TW_INT32>(geometry.width);
    info->ImageLength = static_cast<TW_INT32>(geometry.height);
    // Grey is one sample of 8 bits; any other depth is reported as RGB with three samples of 8.
    info->SamplesPerPixel = grey ? 1 : 3;
    for (int sample = 0; sample < info->SamplesPerPixel; ++sample) info->BitsPerSample[sample] = 8;
    info->BitsPerPixel = static_cast<TW_INT16>(geometry.bits);
    info->Planar = TW_FALSE;
    info->PixelType = static_cast<TW_INT16>(grey ? TWPT_GRAY : TWPT_RGB);
    info->Compression = TWCP_NONE;
    return Answer(TWRC_SUCCESS);
}

Outcome DataSource::ImageLayout(TW_UINT16 message, TW_MEMREF data) {
    TW_IMAGELAYOUT* layout = static_cast<TW_IMAGELAYOUT*>(data);
    TW_UINT16 result = TWRC_SUCCESS;
    switch (message) {
    case MSG_GET:
    case MSG_GETDEFAULT:
        if (!InStates(4, 6)) return Failure(TWCC_SEQERROR);
        break;
    case MSG_SET:
    case MSG_RESET:
        if (state != 4) return Failure(TWCC_SEQERROR);
        break;
    default: return Failure(TWCC_BADPROTOCOL);
    }
    if (!layout) return Failure(TWCC_BADVALUE);
    if (message == MSG_SET) {
        // A result other than TWRC_FAILURE is passed on as it is, and the frame now in force is
        // written back below, so the application can see what became of its request.
        result = ApplyFrame(settings, layout->Frame);
        if (result == TWRC_FAILURE) return Failure(TWCC_BADVALUE);
    }
    // Only the frame goes back to its default; resolution and the other settings stay.
    if (message == MSG_RESET) settings.frame = ScanSettings().frame;
    layout->Frame = message == MSG_GETDEFAULT ? WholeGlass(settings) : CurrentFrame(settings);
    layout->DocumentNumber = 1;
    layout->PageNumber = 1;
    layout->FrameNumber = 1;
    return Answer(result);
}

// `continues` also admits state 7, for memory transfers that take a page in several strips. Native
// and file transfers hand over the page in one call and start from state 6 only. A call for
// another mechanism than the one negotiated counts as out of sequence.
Outcome DataSource::CheckTransfer(TW_UINT16 mechanism, bool continues) const {
    if (!InStates(6, continues ? 7 : 6) || settings.xfer_mech != mechanism)
        return Failure(TWCC_SEQERROR);
    return Answer(TWRC_SUCCESS);
}

// For transfers with nothing left to check before the scan. MemXfer calls the two halves itself
// and tests the buffer in between, so a bad buffer does not cost a scan.
Outcome DataSource::ReadyToTransfer(TW_UINT16 mechanism, bool continues) {
    const Outcome allowed = CheckTransfer(mechanism, continues);
    if (allowed.return_code != TWRC_SUCCESS) return allowed;
    return PageScanned();
}

// A page already held is used again, so later strips, or a retry after a failed handover, do not
// scan a second time.
Outcome DataSource::PageScanned() { return page.Empty() ? ScanPage() : Answer(TWRC_SUCCESS); }

Outcome DataSource::ScanPage() {
    const PageGeometry geometry = GeometryOf(settings);
    // Running out of memory here does not end the session as a failed scan does: `pending` stays
    // as it was.
    if (!page.Allocate(geometry, settings.x_dpi, settings.y_dpi)) return Failure(TWCC_LOWMEMORY);
    const ScanResult result = scanner.Scan(geometry, page.Pixels());
    if (result == ScanResult::Done) return Answer(TWRC_SUCCESS);
    // Must come before the failure is returned: a page only partly filled would otherwise count as
    // scanned at the next transfer call.
    FailTransfer();
    switch (result) {
    case ScanResult::ErrorStatus: return Failure(TWCC_BUMMER);
    case ScanResult::NoMemory: return Failure(TWCC_LOWMEMORY);
    default: return Failure(TWCC_CHECKDEVICEONLINE);
    }
}

// A page that could not be scanned ends the session: no more pages are
// pending, and the source asks to be closed once the application ends the
// transfer.
void DataSource::FailTransfer() {
    page.Release();
    // The state stays 6, so the application still has to send MSG_ENDXFER; EndTransfer then finds
    // nothing pending, goes to state 5 and posts MSG_CLOSEDSREQ.
    pending = 0;
    transfer_failed = true;
}

Outcome DataSource::NativeXfer(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    TW_HANDLE* out = static_cast<TW_HANDLE*>(data);
    if (!out) return Failure(TWCC_BADVALUE);
    const Outcome ready = ReadyToTransfer(TWSX_NATIVE, false);
    if (ready.return_code != TWRC_SUCCESS) return ready;
    TW_HANDLE dib = page.NewDibHandle();
    // The state stays 6 and the page is kept, so the application can ask again or end the
    // transfer.
    if (!dib) return Failure(TWCC_LOWMEMORY);
    *out = dib;
    state = 7;
    return Answer(TWRC_XFERDONE);
}

Outcome DataSource::MemXfer(TW_UINT16 message, TW_MEMREF data) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    TW_IMAGEMEMXFER* strip = static_cast<TW_IMAGEMEMXFER*>(data);
    if (!strip) return Failure(TWCC_BADVALUE);
    // Only state and mechanism are checked here; the scan waits until the buffer has been found
    // usable.
    const Outcome allowed = CheckTransfer(TWSX_MEMORY, true);
    if (allowed.return_code != TWRC_SUCCESS) return allowed;
    const PageGeometry geometry = page.Empty() ? GeometryOf(settings) : page.Geometry();
    const unsigned long row_bytes = geometry.PaddedRowBytes();
    const bool by_handle = (strip->Memory.Flags & TWMF_HANDLE) != 0;
    // A buffer must hold at least one whole row, since strips are made of whole rows and a smaller
    // one would bring the transfer no further.
    if (!strip->Memory.TheMem || strip->Memory.Length < row_bytes) return Failure(TWCC_BADVALUE);
    // The last strip has already answered TWRC_XFERDONE; the application now has to send
    // MSG_ENDXFER.
    if (state == 7 && rows_sent >= geometry.height) return Failure(TWCC_SEQERROR);
    const Outcome ready = PageScanned();
    if (ready.return_code != TWRC_SUCCESS) return ready;

    HandleMemory& memory = Memory();
    // With a plain pointer there is nothing to lock, and `locked` is given null.
    LockedHandle locked(memory, by_handle ? strip->Memory.TheMem : nullptr);
    unsigned char* out =
        by_handle ? locked.Bytes() : static_cast<unsigned char*>(strip->Memory.TheMem);
    // Length is what the application says, so a handle is measured against it before rows are
    // written.
    if (!out || (by_handle && !locked.Holds(strip->Memory.Length))) return Failure(TWCC_BADVALUE);
    const unsigned long room = strip->Memory.Length / row_bytes;
    const unsigned long left = geometry.height - rows_sent;
    // With 1000 rows of 5000 bytes and a buffer of 65536, each call has room for 13 rows. After 76
    // calls 988 rows are sent, and the 77th delivers the last 12.
    const unsigned long rows = room < left ? room : left;
    for (unsigned long i = 0; i < rows; ++i)
        page.CopyPaddedRow(rows_sent + i, out + static_cast<size_t>(i) * row_bytes);
    strip->Compression = TWCP_NONE;
    strip->BytesPerRow = row_bytes;
    strip->Columns = geometry.width;
    strip->Rows = rows;
    strip->XOffset = 0;
    // The strip's first row, so it must be set before `rows_sent` moves on.
    strip->YOffset = rows_sent;
    strip->BytesWritten = rows * row_bytes;
    rows_sent += rows;
    state = 7;
    // TWRC_XFERDONE comes together with the last rows, not in an extra call after them.
    return Answer(rows_sent == geometry.height ? TWRC_XFERDONE : TWRC_SUCCESS);
}

// The call's data is not used: the file name is the one set through DAT_SETUPFILEXFER, or the
// default.
Outcome DataSource::FileXfer(TW_UINT16 message, TW_MEMREF) {
    if (message != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    const Outcome ready = ReadyToTransfer(TWSX_FILE, false);
    if (ready.return_code != TWRC_SUCCESS) return ready;
    // After a failed write the state is still 6 and the page is kept, so the application can set
    // another file name and try again without a new scan.
    if (!page.SaveBmp(file_setup.FileName)) return Failure(TWCC_FILEWRITEERROR);
    state = 7;
    return Answer(TWRC_XFERDONE);
}

// The one DataSource is built at the first call. NoticeTimer reaches it through here, because a
// timer callback brings no pointer of ours.
DataSource& Source() {
    static DataSource source;
    return source;
}

}  // namespace twain_source
