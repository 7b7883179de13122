/*
 * Loads the source from a scenario folder and drives it through DS_Entry, playing both the
 * application and the DSM. Each triplet passes through Call, except the listing with a null origin
 * in Open; Ask adds the condition code, and the capability and transfer helpers build on these
 * two. The source calls back into the static Dsm functions, which reach the session through
 * `current`, so one session can be alive at a time. Notices arrive while AwaitNotice runs the
 * message loop. The states must be climbed in order, Open, ChooseFrame, Enable, transfer, and the
 * destructor climbs back down before it unloads the library.
 */
#include "SourceSession.h"

#include <string.h>

#include <stdexcept>

#include "BmpRows.h"
#include "SimBuilds.h"
#include "TestPage.h"

namespace twain_testing {

// The entry point structure holds plain function pointers with no room for an object, so the Dsm
// functions find their session here.
SourceSession* SourceSession::current = nullptr;

namespace {

std::string SourceBuild() { return testing_support::ProgramFolder() + "..\\twain\\qortwain.ds"; }

// Builds a TW_ONEVALUE in global memory, which the caller must free. The size is worked out from
// the item because a frame, four FIX32 values or 16 bytes, is larger than the structure's own
// 4-byte Item; smaller items still get the full 4 bytes, zeroed by GHND.
TW_HANDLE NewContainer(TW_UINT16 type, const void* item, size_t item_size) {
    const size_t size = offsetof(TW_ONEVALUE, Item) + (item_size < 4 ? 4 : item_size);
    HGLOBAL handle = ::GlobalAlloc(GHND, size);
    unsigned char* bytes = static_cast<unsigned char*>(::GlobalLock(handle));
    memcpy(bytes, &type, sizeof(type));
    memcpy(bytes + offsetof(TW_ONEVALUE, Item), item, item_size);
    ::GlobalUnlock(handle);
    return handle;
}

// The distance between items in an enumeration or array. Types not named here are read as 4 bytes,
// which fits FIX32 and the 32-bit integers.
size_t ItemSize(TW_UINT16 type) {
    switch (type) {
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    default: return 4;
    }
}

}  // namespace

SourceSession::SourceSession(Dsm dsm, bool with_scanner, const std::string& file_name) : dsm(dsm) {
    // The files must be in place before the library is loaded and opened, since the source looks
    // for its modules beside itself.
    folder.AddFile(SourceBuild(), file_name);
    if (with_scanner) folder.AddFile(sim_testing::SimModuleBuild(), "qorusb2.dll");
    library = ::LoadLibraryA(folder.PathOf(file_name).c_str());
    if (!library) throw std::runtime_error("cannot load qortwain.ds");
    entry = reinterpret_cast<DSENTRYPROC>(
        reinterpret_cast<void*>(::GetProcAddress(library, "DS_Entry")));
    if (!entry) throw std::runtime_error("qortwain.ds exports no DS_Entry");
    current = this;
    application.Id = 1;
    application.ProtocolMajor = 2;
    application.ProtocolMinor = 4;
    // The application's identity is the same for both kinds of DSM, DF_APP2 included; they differ
    // in whether Open hands over an entry point.
    application.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    strcpy(application.ProductName, "source tests");
}

SourceSession::~SourceSession() {
    // Closing calls into the library and may call back into the Dsm functions, so it comes before
    // the library is unloaded and `current` is cleared.
    CloseDown();
    ::FreeLibrary(library);
    current = nullptr;
}

TW_UINT16 SourceSession::Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message, void* data) {
    // DsmEntry reads this flag to tell a notice sent from inside a triplet from one that came
    // through the message loop.
    in_call = true;
    const TW_UINT16 result = entry(&application, group, dat, message, data);
    in_call = false;
    return result;
}

TW_UINT16 SourceSession::Condition() {
    TW_STATUS status = {};
    // A value preset here comes back unchanged if the source does not fill in the status, and then
    // matches no expected condition code.
    status.ConditionCode = 0xEEEE;
    Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
}

Reply SourceSession::Ask(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message, void* data) {
    // The condition has to be read straight after the triplet, as the next ordinary triplet
    // replaces it.
    const TW_UINT16 result = Call(group, dat, message, data);
    return Reply{result, Condition()};
}

Reply SourceSession::Open(TW_UINT32 id) {
    TW_IDENTITY listed = {};
    // Calls the entry directly because Call would pass the application as origin.
    entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &listed);
    if (dsm == Dsm::Twain2) {
        TW_ENTRYPOINT dsm_entry = {
            sizeof(TW_ENTRYPOINT), DsmEntry, DsmAllocate, DsmFree, DsmLock, DsmUnlock};
        // The entry point has to come before MSG_OPENDS, as the source refuses it in state 4. A
        // refusal ends Open here and is returned as its reply.
        const Reply given = Ask(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &dsm_entry);
        if (given.return_code != TWRC_SUCCESS) return given;
    }
    source = listed;
    source.Id = id;
    return Ask(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source);
}

Reply SourceSession::Enable(bool show_ui) {
    TW_USERINTERFACE ui = {static_cast<TW_BOOL>(show_ui ? TW_TRUE : TW_FALSE), TW_FALSE, nullptr};
    return Ask(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
}

// Notices received before the call do not count. In a TWAIN 1 session nothing reaches DsmEntry, so
// `through_events` is needed there to see any.
TW_UINT16 SourceSession::AwaitNotice(bool through_events, unsigned long wait_ms) {
    const size_t before = notices.size();
    const DWORD start = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps around to zero.
    while (::GetTickCount() - start < wait_ms) {
        MSG message = {};
        while (::PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (through_events) {
                TW_EVENT event = {&message, MSG_NULL};
                // A message the source claims is not dispatched to a window as well.
                if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT)
                    return event.TWMessage;
            }
            ::DispatchMessageA(&message);
        }
        if (notices.size() > before) return notices.back();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return MSG_NULL;
}

void SourceSession::EnableAndAwaitTransfer() {
    if (Enable().return_code != TWRC_SUCCESS) throw std::runtime_error("MSG_ENABLEDS failed");
    // The DSM kind decides where the notice is looked for: in the event answers for TWAIN 1, in
    // `notices` for TWAIN 2.
    if (AwaitNotice(dsm == Dsm::Twain1) != MSG_XFERREADY)
        throw std::runtime_error("no MSG_XFERREADY");
}

TW_UINT16 SourceSession::TransferNativeAndDiscard() {
    TW_HANDLE dib = nullptr;
    const TW_UINT16 result = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (dib != nullptr) ::GlobalFree(dib);
    return result;
}

void SourceSession::ChooseFrame(unsigned width, unsigned height) {
    // The units come first because the layout is read in the current ones: 64 has to mean 64
    // pixels, not 64 inches.
    SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS);
    TW_IMAGELAYOUT layout = {};
    layout.Frame = {Fix(0), Fix(0), Fix(width), Fix(height)};
    if (Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout) != TWRC_SUCCESS)
        throw std::runtime_error("the frame was not taken");
}

// Steps down from state 7: end the transfer, drop the pages left, disable, close. The results are
// ignored because a step that does not fit the current state is simply refused, and the next one
// is tried.
void SourceSession::CloseDown() {
    TW_PENDINGXFERS pending = {};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    TW_USERINTERFACE ui = {};
    Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
}

Reply SourceSession::GetCapability(TW_UINT16 cap, TW_UINT16 message, Container* container) {
    TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
    const Reply reply = Ask(DG_CONTROL, DAT_CAPABILITY, message, &capability);
    // Without a container there is nothing to decode, and the caller's `container` keeps what it
    // held before.
    if (!capability.hContainer) return reply;
    const unsigned char* bytes = static_cast<unsigned char*>(DsmLock(capability.hContainer));
    *container = Container();
    container->con_type = capability.ConType;
    // The item type is the first field of each of these container kinds, so it can be read before
    // the kind is looked at.
    memcpy(&container->item_type, bytes, 2);
    // Anything but an enumeration or an array is decoded as a single value.
    TW_UINT32 count = 1;
    size_t header = offsetof(TW_ONEVALUE, Item);
    if (capability.ConType == TWON_ENUMERATION) {
        memcpy(&count, bytes + offsetof(TW_ENUMERATION, NumItems), 4);
        memcpy(&container->current_index, bytes + offsetof(TW_ENUMERATION, CurrentIndex), 4);
        memcpy(&container->default_index, bytes + offsetof(TW_ENUMERATION, DefaultIndex), 4);
        header = offsetof(TW_ENUMERATION, ItemList);
    } else if (capability.ConType == TWON_ARRAY) {
        memcpy(&count, bytes + offsetof(TW_ARRAY, NumItems), 4);
        header = offsetof(TW_ARRAY, ItemList);
    }
    const size_t size = ItemSize(container->item_type);
    for (TW_UINT32 i = 0; i < count; ++i) {
        const unsigned char* item = bytes + header + i * size;
        if (container->item_type == TWTY_FRAME) {
            TW_FRAME frame;
            memcpy(&frame, item, sizeof(frame));
            container->frames.push_back(frame);
        } else {
            // Shorter items fill the low bytes and the rest stays zero, so a 16-bit -1 is listed
            // as 65535.
            TW_UINT32 value = 0;
            memcpy(&value, item, size);
            container->items.push_back(value);
        }
    }
    DsmUnlock(capability.hContainer);
    // Also right for a handle the source allocated itself: erasing an unknown handle does nothing,
    // and both kinds are global memory.
    DsmFree(capability.hContainer);
    return reply;
}

Reply SourceSession::SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item, TW_UINT16 message) {
    // All 4 bytes are copied even for a 16-bit type; on a little-endian machine the low half comes
    // first, where the source reads it.
    TW_CAPABILITY capability = {cap, TWON_ONEVALUE, NewContainer(type, &item, sizeof(item))};
    const Reply reply = Ask(DG_CONTROL, DAT_CAPABILITY, message, &capability);
    ::GlobalFree(capability.hContainer);
    return reply;
}

Reply SourceSession::SetFrame(TW_UINT16 cap, const TW_FRAME& frame) {
    TW_CAPABILITY capability = {cap, TWON_ONEVALUE,
                                NewContainer(TWTY_FRAME, &frame, sizeof(frame))};
    const Reply reply = Ask(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    ::GlobalFree(capability.hContainer);
    return reply;
}

// The session's memory is global memory, so that a handle of either kind can
// be read back; the DSM's own handles are remembered.
TW_UINT16 SourceSession::DsmEntry(pTW_IDENTITY origin, pTW_IDENTITY, TW_UINT32 group, TW_UINT16 dat,
                                  TW_UINT16 message, TW_MEMREF) {
    // Only DAT_NULL triplets are notices; others are answered with success and not recorded.
    if (group == DG_CONTROL && dat == DAT_NULL && current) {
        current->notices.push_back(message);
        current->notice_origin_ids.push_back(origin ? origin->Id : 0);
        if (current->in_call) current->notice_during_call = true;
    }
    return TWRC_SUCCESS;
}

TW_HANDLE SourceSession::DsmAllocate(TW_UINT32 size) {
    TW_HANDLE handle = ::GlobalAlloc(GHND, size);
    if (current && handle) current->dsm_handles.insert(handle);
    return handle;
}

void SourceSession::DsmFree(TW_HANDLE handle) {
    if (current) current->dsm_handles.erase(handle);
    ::GlobalFree(handle);
}

TW_MEMREF SourceSession::DsmLock(TW_HANDLE handle) { return ::GlobalLock(handle); }

void SourceSession::DsmUnlock(TW_HANDLE handle) { ::GlobalUnlock(handle); }

TW_FIX32 Fix(double value) {
    // Adding 0.5 rounds values from zero up to the nearest 1/65536. For 8.5 this gives 557056,
    // split into Whole 8 and Frac 32768.
    const long scaled = static_cast<long>(value * 65536.0 + 0.5);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(scaled >> 16);
    fix.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    return fix;
}

double Unfix(TW_FIX32 value) { return value.Whole + value.Frac / 65536.0; }

// Packs the bytes as they lie in a container, so Whole ends up in the low half: 8.5 becomes
// 0x80000008, not 0x00088000.
TW_UINT32 FixItem(double value) {
    const TW_FIX32 fix = Fix(value);
    TW_UINT32 item = 0;
    memcpy(&item, &fix, sizeof(fix));
    return item;
}

double ItemFix(TW_UINT32 item) {
    TW_FIX32 fix;
    memcpy(&fix, &item, sizeof(fix));
    return Unfix(fix);
}

std::vector<unsigned char> ScannerPage(unsigned width, unsigned height, unsigned bits) {
    return sim_testing::PageBytes(width, height, bits);
}

std::vector<unsigned char> PixelsOfDib(const unsigned char* dib, unsigned* width, unsigned* height,
                                       unsigned* bits) {
    TW_UINT32 header_size = 0, palette = 0;
    TW_INT32 w = 0, h = 0;
    TW_UINT16 depth = 0;
    memcpy(&header_size, dib, 4);
    memcpy(&w, dib + 4, 4);
    memcpy(&h, dib + 8, 4);
    memcpy(&depth, dib + 14, 2);
    // The number of palette entries must be written out in the header, as zero is taken to mean no
    // palette.
    memcpy(&palette, dib + 32, 4);
    *width = static_cast<unsigned>(w);
    *height = static_cast<unsigned>(h);
    *bits = depth;
    // The pixels start after the header and 4 bytes for each palette entry: at byte 40 for a
    // 40-byte header at 24 bits without a palette, at byte 48 with two colours.
    return sim_testing::ScannerRowsOf(dib + header_size + palette * 4, *width, *height, depth);
}

}  // namespace twain_testing
