#ifndef TESTS_TWAIN_SOURCESESSION_H
#define TESTS_TWAIN_SOURCESESSION_H

// The data source qortwain.ds loaded from a folder of its own (with
// IOManager.dll and, unless told otherwise, the simulated scanner beside
// it) and called through DS_Entry as a DSM calls it. In the TWAIN 2 way the
// session plays the DSM: it hands over DAT_ENTRYPOINT with its own entry and
// memory functions, and records the notices the source sends to its entry.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "ScenarioFolder.h"
#include "TwainDefinitions.h"

namespace twain_testing {

enum class Dsm { Twain2, Twain1 };

struct Reply {
    TW_UINT16 return_code;
    TW_UINT16 condition_code;
};

class SourceSession {
public:
    // `file_name`: the source's file name in the folder (Wine's DSM loads it
    // as "sane.ds").
    explicit SourceSession(Dsm dsm = Dsm::Twain2, bool with_scanner = true,
                           const std::string& file_name = "qortwain.ds");
    ~SourceSession();
    SourceSession(const SourceSession&) = delete;
    SourceSession& operator=(const SourceSession&) = delete;

    testing_support::ScenarioFolder& Folder() { return folder; }

    // One triplet from the application; the return code.
    TW_UINT16 Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message, void* data);
    // One triplet and the condition code DAT_STATUS reports after it.
    Reply Ask(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message, void* data);
    TW_UINT16 Condition();

    // The DSM's steps up to state 4: DAT_IDENTITY MSG_GET with a null
    // origin, DAT_ENTRYPOINT (TWAIN 2), MSG_OPENDS with the id `id`.
    Reply Open(TW_UINT32 id = 7);
    // MSG_ENABLEDS (state 5).
    Reply Enable(bool show_ui = false);
    // Runs the message loop until the source has sent a notice to the DSM's
    // entry (TWAIN 2) or, with `through_events`, until a DAT_EVENT answers
    // one; at most `wait_ms`. The notice, MSG_NULL when none came.
    TW_UINT16 AwaitNotice(bool through_events = false, unsigned long wait_ms = 5000);
    // Half a second of the message loop, for a notice that must not come
    // (a slow machine can only make the test pass, never fail).
    TW_UINT16 NoticeWithinHalfASecond() { return AwaitNotice(false, 500); }
    // Enable and the notice MSG_XFERREADY: state 6.
    void EnableAndAwaitTransfer();
    // A native transfer of the page ready, the DIB freed at once; its
    // return code (TWRC_XFERDONE when the page came).
    TW_UINT16 TransferNativeAndDiscard();
    // A frame of `width` x `height` pixels at the top left (units pixels).
    void ChooseFrame(unsigned width, unsigned height);
    // Back to state 3 whatever the state, as a careful application does.
    void CloseDown();

    // Capabilities: the container of a get message, decoded; the item type
    // and the values, with the current and default index of an enumeration.
    struct Container {
        TW_UINT16 con_type = 0;
        TW_UINT16 item_type = 0;
        std::vector<TW_UINT32> items;  // numbers, FIX32 as their bytes
        std::vector<TW_FRAME> frames;
        TW_UINT32 current_index = 0;
        TW_UINT32 default_index = 0;
    };
    Reply GetCapability(TW_UINT16 cap, TW_UINT16 message, Container* container);
    // MSG_SET (or another message) with a TWON_ONEVALUE of `type`.
    Reply SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item, TW_UINT16 message = MSG_SET);
    Reply SetFrame(TW_UINT16 cap, const TW_FRAME& frame);

    // What the session saw as the DSM.
    std::vector<TW_UINT16> notices;  // DAT_NULL messages sent to its entry
    std::vector<TW_UINT32> notice_origin_ids;
    std::set<TW_HANDLE> dsm_handles;  // allocated through its memory functions, not yet freed
    bool notice_during_call = false;  // a notice came while a triplet ran

    TW_IDENTITY application = {};
    TW_IDENTITY source = {};

private:
    static TW_UINT16 DsmEntry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 group,
                              TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data);
    static TW_HANDLE DsmAllocate(TW_UINT32 size);
    static void DsmFree(TW_HANDLE handle);
    static TW_MEMREF DsmLock(TW_HANDLE handle);
    static void DsmUnlock(TW_HANDLE handle);
    static SourceSession* current;

    Dsm dsm;
    testing_support::ScenarioFolder folder;
    HMODULE library = nullptr;
    DSENTRYPROC entry = nullptr;
    bool in_call = false;
};

// FIX32 helpers.
TW_FIX32 Fix(double value);
double Unfix(TW_FIX32 value);
TW_UINT32 FixItem(double value);
double ItemFix(TW_UINT32 item);

// The simulated scanner's page of `width` x `height` at `bits`, as it sends it.
std::vector<unsigned char> ScannerPage(unsigned width, unsigned height, unsigned bits);
// A packed DIB (or the DIB of a BMP file) back into the scanner's form:
// rows from top to bottom without padding, red, green, blue.
std::vector<unsigned char> PixelsOfDib(const unsigned char* dib, unsigned* width, unsigned* height,
                                       unsigned* bits);

}  // namespace twain_testing

#endif
