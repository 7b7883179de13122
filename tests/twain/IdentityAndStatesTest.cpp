// The source's identity, its opening and closing, the state machine and the
// notices, called through DS_Entry as a DSM calls it.
#include <gtest/gtest.h>

#include <string.h>

#include "SourceSession.h"

using namespace twain_testing;

namespace {

// The request goes out before any open, so the source has to describe itself in state 3, with no
// scanner attached yet.
TEST(SourceIdentity, ListedWithANullOriginAsATwain2ImageSource) {
    SourceSession session;
    TW_IDENTITY identity = {};
    // A nonzero Id set beforehand shows whether the source fills in its own fields one by one;
    // clearing or copying over the whole structure would lose the 42.
    identity.Id = 42;
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity));
    EXPECT_EQ(42u, identity.Id);  // the DSM's own
    EXPECT_STREQ("Quillorn", identity.Manufacturer);
    EXPECT_STREQ("SIM", identity.ProductFamily);
    EXPECT_STREQ("Quillorn SIM-1", identity.ProductName);
    EXPECT_EQ(2, identity.ProtocolMajor);
    EXPECT_EQ(4, identity.ProtocolMinor);
    // The comparison is exact: a missing DF_DS2, which marks a TWAIN 2 source, fails it, and so
    // does any extra group such as audio.
    EXPECT_EQ(DG_CONTROL | DG_IMAGE | DF_DS2, identity.SupportedGroups);
    EXPECT_EQ(1, identity.Version.MajorNum);
    EXPECT_STREQ("1.0.0", identity.Version.Info);
}

// Open copies the listed identity into session.source, puts the id in it and sends it with
// MSG_OPENDS, so the checks below read what the source left in that same structure.
TEST(SourceIdentity, OpenKeepsTheIdTheDsmGaveAndCloses) {
    SourceSession session;
    const Reply opened = session.Open(1234);
    ASSERT_EQ(TWRC_SUCCESS, opened.return_code);
    EXPECT_EQ(1234u, session.source.Id);
    EXPECT_STREQ("Quillorn SIM-1", session.source.ProductName);
    // The source takes one connection at a time. A second open in state 4 is answered with
    // TWCC_MAXCONNECTIONS, not with the sequence error that other misplaced triplets get.
    const Reply again = session.Ask(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &session.source);
    EXPECT_EQ(TWRC_FAILURE, again.return_code);
    EXPECT_EQ(TWCC_MAXCONNECTIONS, again.condition_code);
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &session.source));
    // Closed, it opens again.
    EXPECT_EQ(TWRC_SUCCESS, session.Open(1235).return_code);
}

// The constructor leaves the simulated scanner module out of the folder, so the source loads
// normally and the failure first shows at MSG_OPENDS.
TEST(SourceIdentity, WithoutAScannerOpenFailsWithDeviceOffline) {
    SourceSession session(Dsm::Twain2, /*with_scanner=*/false);
    const Reply opened = session.Open();
    EXPECT_EQ(TWRC_FAILURE, opened.return_code);
    EXPECT_EQ(TWCC_CHECKDEVICEONLINE, opened.condition_code);
    // Still in state 3: capabilities are out of sequence.
    SourceSession::Container container;
    // The refused get returns no container, so GetCapability leaves `container` untouched and only
    // the condition code matters here.
    EXPECT_EQ(TWCC_SEQERROR,
              session.GetCapability(ICAP_PIXELTYPE, MSG_GET, &container).condition_code);
}

TEST(SourceIdentity, WithoutIOManagerBesideItOpenFails) {
    SourceSession session;
    // The source is already loaded at this point. Windows does not delete a DLL that is in use, so
    // a successful delete also shows that loading the source does not load this library; it is
    // needed first at the open.
    ASSERT_TRUE(::DeleteFileA(session.Folder().LibraryPath().c_str()));
    const Reply opened = session.Open();
    EXPECT_EQ(TWRC_FAILURE, opened.return_code);
    // TWCC_BUMMER keeps a broken installation apart from a scanner that is absent, which gives
    // TWCC_CHECKDEVICEONLINE in the test above.
    EXPECT_EQ(TWCC_BUMMER, opened.condition_code);
}

// "qortwain.ini" beside the source, whatever the source's own name, chooses
// the network list, where the simulated scanner module is not: no scanner.
TEST(SourceIdentity, NetworkSettingChoosesTheNetworkModules) {
    struct Row {
        const char* source_name;
        const char* network;
    };
    // The "0" row is the control: the settings file is there as well, yet the open succeeds, so it
    // is the value that decides. The "sane.ds" row shows that the settings file keeps its name
    // when the source is renamed.
    const Row rows[] = {{"qortwain.ds", "1"}, {"qortwain.ds", "0"}, {"sane.ds", "1"}};
    for (const Row& row : rows) {
        const char* network = row.network;
        SCOPED_TRACE(testing::Message() << row.source_name << ", Network=" << network);
        // With Dsm::Twain1, Open skips DAT_ENTRYPOINT and goes from the listing straight to
        // MSG_OPENDS.
        SourceSession session(Dsm::Twain1, true, row.source_name);
        const std::string settings = session.Folder().TrackFile("qortwain.ini");
        // The setting is written after the source was loaded, so "1" and "0" can give different
        // results only if the source reads it during Open. The function needs a full path, as a
        // bare file name would be looked for in the Windows directory.
        ASSERT_TRUE(::WritePrivateProfileStringA("Scanner", "Network", network, settings.c_str()));
        const Reply opened = session.Open();
        if (network[0] == '1') {
            EXPECT_EQ(TWCC_CHECKDEVICEONLINE, opened.condition_code);
        } else {
            EXPECT_EQ(TWRC_SUCCESS, opened.return_code);
        }
    }
}

TEST(SourceTransfer, NativePageArrivesAfterEnableHasReturned) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open(7).return_code);
    session.ChooseFrame(64, 48);
    ASSERT_EQ(TWRC_SUCCESS, session.Enable().return_code);
    // MSG_ENABLEDS must return before the page is announced: an application may not be ready for a
    // notice that arrives inside its own call. AwaitNotice then runs the message loop that lets
    // the notice through.
    EXPECT_TRUE(session.notices.empty());
    ASSERT_EQ(MSG_XFERREADY, session.AwaitNotice());
    EXPECT_FALSE(session.notice_during_call);
    // The source names itself to the DSM with the id it was opened with, here 7, which is how a
    // DSM with several open sources tells them apart.
    EXPECT_EQ(7u, session.notice_origin_ids.back());

    TW_IMAGEINFO info = {};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info));
    EXPECT_EQ(64, info.ImageWidth);
    EXPECT_EQ(48, info.ImageLength);
    EXPECT_EQ(24, info.BitsPerPixel);

    TW_HANDLE dib = nullptr;
    // TWRC_XFERDONE puts the source in state 7 and the DIB in the application's hands. DsmAllocate
    // uses GlobalAlloc, so the handle can be locked and freed below with the plain global memory
    // functions.
    ASSERT_EQ(TWRC_XFERDONE, session.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib));
    ASSERT_NE(nullptr, dib);
    unsigned width = 0, height = 0, bits = 0;
    // The rows are copied into a vector, so the DIB can be unlocked and freed before the
    // comparison.
    const std::vector<unsigned char> pixels =
        PixelsOfDib(static_cast<unsigned char*>(::GlobalLock(dib)), &width, &height, &bits);
    ::GlobalUnlock(dib);
    ::GlobalFree(dib);
    EXPECT_EQ(64u, width);
    EXPECT_EQ(48u, height);
    EXPECT_EQ(24u, bits);
    // A row of 64 pixels at 24 bits is 192 bytes, already a multiple of 4, so the DIB needs no row
    // padding here; 48 rows make 9216 bytes in all.
    EXPECT_TRUE(pixels == ScannerPage(64, 48, 24));

    TW_PENDINGXFERS pending = {};
    // The count starts at 99 so that the 0 below must have been written by the source.
    pending.Count = 99;
    // With no page left, MSG_ENDXFER leads from state 7 to state 5. Only from there is
    // MSG_DISABLEDS allowed, and only after that MSG_CLOSEDS, so the three calls keep this order.
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
    EXPECT_EQ(0, pending.Count);
    TW_USERINTERFACE ui = {};
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &session.source));
}

// A triplet of the application, with room for any data it takes.
struct Triplet {
    const char* name;
    TW_UINT32 group;
    TW_UINT16 dat;
    TW_UINT16 message;
};

// The states a session is brought to, through the DSM's and the application's
// usual steps.
enum class Stage { Loaded, Open, Enabled, Ready, Transferring };

// The stages are states 3 to 7 in order, each reached through the ones before it; Loaded needs no
// step because the constructor leaves the source in state 3. A failed ASSERT here ends this helper
// but not the test that called it, while EnableAndAwaitTransfer throws.
void BringTo(SourceSession& session, Stage stage) {
    if (stage == Stage::Loaded) return;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    // The frame has to be chosen in state 4, since the source refuses to set capabilities once it
    // is enabled.
    session.ChooseFrame(40, 30);
    if (stage == Stage::Open) return;
    if (stage == Stage::Enabled) {
        // No message loop runs after this enable, so MSG_XFERREADY is not delivered and the source
        // stays in state 5.
        ASSERT_EQ(TWRC_SUCCESS, session.Enable().return_code);
        return;
    }
    session.EnableAndAwaitTransfer();
    if (stage == Stage::Ready) return;
    // No MSG_ENDXFER follows the transfer, which keeps the source in state 7.
    ASSERT_EQ(TWRC_XFERDONE, session.TransferNativeAndDiscard());
}

Reply CallWithRoom(SourceSession& session, const Triplet& triplet) {
    // Zeroed room for the largest structure; a capability asks for a known one.
    union {
        // As the first member of the union, this array is the one that `= {}` clears, and with it
        // all the room the other members share.
        unsigned char bytes[512];
        TW_CAPABILITY capability;
        TW_USERINTERFACE ui;
    } data = {};
    // This writes the first bytes of the shared room, so triplets other than capabilities see them
    // too, as nonzero data; an identity overwrites them on the next line.
    data.capability.Cap = ICAP_PIXELTYPE;
    // Opening and closing name a source by its identity. After Open this copy carries the id in
    // use; before it, the identity is still all zeros.
    if (triplet.dat == DAT_IDENTITY) memcpy(data.bytes, &session.source, sizeof(session.source));
    const Reply reply = session.Ask(triplet.group, triplet.dat, triplet.message, data.bytes);
    // A get that succeeds hands over a container which the caller must free. A refused one leaves
    // the handle null from the zeroed room.
    if (triplet.dat == DAT_CAPABILITY && data.capability.hContainer)
        ::GlobalFree(data.capability.hContainer);
    return reply;
}

TEST(SourceStates, TripletsOutsideTheirStatesAreSequenceErrors) {
    struct Row {
        Stage stage;
        Triplet triplet;
    };
    // clang-format off
    const Row rows[] = {
        {Stage::Loaded, {"capability before open", DG_CONTROL, DAT_CAPABILITY, MSG_GET}},
        {Stage::Loaded, {"enable before open", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS}},
        {Stage::Loaded, {"close before open", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS}},
        {Stage::Loaded, {"layout before open", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET}},
        {Stage::Open, {"entry point after open", DG_CONTROL, DAT_ENTRYPOINT, MSG_SET}},
        {Stage::Open, {"native transfer before enable", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET}},
        {Stage::Open, {"image info before enable", DG_IMAGE, DAT_IMAGEINFO, MSG_GET}},
        {Stage::Open, {"end of transfer before enable", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER}},
        {Stage::Open, {"disable before enable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS}},
        {Stage::Open, {"event before enable", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT}},
        {Stage::Enabled, {"close while enabled", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS}},
        {Stage::Enabled, {"set while enabled", DG_CONTROL, DAT_CAPABILITY, MSG_SET}},
        {Stage::Enabled, {"reset all while enabled", DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL}},
        {Stage::Enabled, {"enable twice", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS}},
        {Stage::Enabled, {"transfer before the notice", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET}},
        {Stage::Enabled, {"callback while enabled", DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK}},
        {Stage::Ready, {"close with a page pending", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS}},
        {Stage::Ready, {"disable with a page pending", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS}},
        {Stage::Ready, {"layout set with a page pending", DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET}},
        {Stage::Ready, {"memory transfer when native", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET}},
        {Stage::Ready, {"file transfer when native", DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET}},
        {Stage::Transferring, {"close while transferring", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS}},
        {Stage::Transferring, {"native transfer twice", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET}},
        {Stage::Transferring, {"pending reset in state 7", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.triplet.name);
        // Each row gets a source of its own, so a triplet wrongly accepted in one row cannot
        // change the state the next row starts from.
        SourceSession session;
        BringTo(session, row.stage);
        // The data is valid in shape, so the refusal is due to the state and not to a null
        // pointer.
        const Reply reply = CallWithRoom(session, row.triplet);
        EXPECT_EQ(TWRC_FAILURE, reply.return_code);
        EXPECT_EQ(TWCC_SEQERROR, reply.condition_code);
    }
}

TEST(SourceStates, UnknownTripletsAreBadProtocolAndNullDataBadValue) {
    SourceSession session;
    // In state 6 information about the page and its native transfer are both allowed, so a refusal
    // below comes from the triplet or its null data and not from the state.
    BringTo(session, Stage::Ready);
    // clang-format off
    const Triplet unknown[] = {
        {"another group", 0x0008, DAT_CAPABILITY, MSG_GET},
        {"unknown control DAT", DG_CONTROL, 0x7777, MSG_GET},
        {"unknown image DAT", DG_IMAGE, 0x0177, MSG_GET},
        {"audio transfer", DG_IMAGE, 0x0201, MSG_GET},
        {"unknown capability message", DG_CONTROL, DAT_CAPABILITY, MSG_GETHELP},
        {"identity set", DG_CONTROL, DAT_IDENTITY, MSG_SET},
        {"user interface only", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY},
        {"stop feeder", DG_CONTROL, DAT_PENDINGXFERS, MSG_STOPFEEDER},
        {"status set", DG_CONTROL, DAT_STATUS, MSG_SET},
    };
    // The memory transfer row also fixes the order of the checks: with data, this triplet is a
    // sequence error while the mechanism is native, but with null data it is a bad value. The data
    // is therefore checked first.
    const Triplet need_data[] = {
        {"capability", DG_CONTROL, DAT_CAPABILITY, MSG_GET},
        {"event", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT},
        {"status", DG_CONTROL, DAT_STATUS, MSG_GET},
        {"status text", DG_CONTROL, DAT_STATUSUTF8, MSG_GET},
        {"memory set-up", DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET},
        {"file set-up", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
        {"transfer group", DG_CONTROL, DAT_XFERGROUP, MSG_GET},
        {"image info", DG_IMAGE, DAT_IMAGEINFO, MSG_GET},
        {"layout", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET},
        {"native transfer", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET},
        {"memory transfer", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET},
        {"identity", DG_CONTROL, DAT_IDENTITY, MSG_GET},
    };
    // clang-format on
    for (const Triplet& triplet : unknown) {
        SCOPED_TRACE(triplet.name);
        // These triplets get real data, so TWCC_BADPROTOCOL cannot be a complaint about a null
        // pointer.
        const Reply reply = CallWithRoom(session, triplet);
        EXPECT_EQ(TWRC_FAILURE, reply.return_code);
        EXPECT_EQ(TWCC_BADPROTOCOL, reply.condition_code);
    }
    for (const Triplet& triplet : need_data) {
        SCOPED_TRACE(triplet.name);
        const TW_UINT16 result = session.Call(triplet.group, triplet.dat, triplet.message, nullptr);
        EXPECT_EQ(TWRC_FAILURE, result);
        // The condition code is itself read through DAT_STATUS, so for that triplet the return
        // code alone is checked.
        if (triplet.dat != DAT_STATUS) {
            EXPECT_EQ(TWCC_BADVALUE, session.Condition());
        }
    }
    // None of it moved the source: the page is still there to transfer.
    EXPECT_EQ(TWRC_XFERDONE, session.TransferNativeAndDiscard());
}

TEST(SourceStates, TransferGroupIsImagesAndPendingCountFollowsTheStates) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    // Zero is no valid group, so DG_IMAGE below must come from the source.
    TW_UINT32 group = 0;
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group));
    EXPECT_EQ(DG_IMAGE, group);
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group));
    // Setting the group the source already has is accepted; another one is refused by its value,
    // not by the state.
    group = DG_AUDIO;
    EXPECT_EQ(TWCC_BADVALUE,
              session.Ask(DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group).condition_code);
    TW_PENDINGXFERS pending = {};
    // In state 4 the count is 0 and not an error, and the 99 proves that it was written.
    pending.Count = 99;
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending));
    EXPECT_EQ(0, pending.Count);
    session.ChooseFrame(40, 30);
    session.EnableAndAwaitTransfer();
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending));
    EXPECT_EQ(1, pending.Count);
    // MSG_RESET in state 6 drops the page unscanned: state 5.
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending));
    EXPECT_EQ(0, pending.Count);
    TW_USERINTERFACE ui = {};
    // The same call with a page pending is a sequence error, so its success here confirms that
    // MSG_RESET brought the source down to state 5.
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
}

TEST(SourceStates, EntryPointMustBeWhole) {
    SourceSession session(Dsm::Twain1);
    // The size is right and every function is null, so the refusal must come from looking at the
    // pointers themselves.
    TW_ENTRYPOINT partial = {sizeof(TW_ENTRYPOINT), nullptr, nullptr, nullptr, nullptr, nullptr};
    const Reply reply = session.Ask(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &partial);
    EXPECT_EQ(TWRC_FAILURE, reply.return_code);
    EXPECT_EQ(TWCC_BADVALUE, reply.condition_code);
    // The refused entry point leaves no trace: the Twain1 session opens without sending one, and
    // the source has to do without the DSM's functions.
    EXPECT_EQ(TWRC_SUCCESS, session.Open().return_code);
}

TEST(SourceStatus, ReportsTheLastConditionAndItsText) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    SourceSession::Container container;
    EXPECT_EQ(TWCC_CAPUNSUPPORTED,
              session.GetCapability(0x7001, MSG_GET, &container).condition_code);
    // DAT_STATUS does not reset it; the next triplet does.
    EXPECT_EQ(TWCC_CAPUNSUPPORTED, session.Condition());
    TW_STATUSUTF8 text = {};
    // The code passed in differs from the last condition, TWCC_CAPUNSUPPORTED, so the text shows
    // which of the two the source describes: the one it is given.
    text.Status.ConditionCode = TWCC_SEQERROR;
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &text));
    // A source that has been given an entry point must allocate with the DSM's functions, and
    // DsmAllocate remembers each handle it gives out.
    ASSERT_EQ(1u, session.dsm_handles.count(text.UTF8string));
    const std::string message(static_cast<char*>(::GlobalLock(text.UTF8string)));
    ::GlobalUnlock(text.UTF8string);
    EXPECT_EQ("Triplet not allowed in this state", message);
    // The size counts the closing zero: 33 characters give 34.
    EXPECT_EQ(message.size() + 1, text.Size);
    EXPECT_EQ(TWCC_CAPUNSUPPORTED, session.Condition());
    session.GetCapability(ICAP_PIXELTYPE, MSG_GET, &container);
    EXPECT_EQ(TWCC_SUCCESS, session.Condition());
}

TEST(SourceNotices, Twain1DsmGetsThePageThroughTheMessageLoopAndNoCallback) {
    SourceSession session(Dsm::Twain1);
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    session.ChooseFrame(40, 30);
    // The address is that of a real function, so the registration is not refused for a null
    // pointer. Without an entry point from the DSM the source takes no callback.
    TW_CALLBACK2 callback = {reinterpret_cast<TW_MEMREF>(&::GetTickCount), 0, 0};
    const Reply refused = session.Ask(DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &callback);
    EXPECT_EQ(TWRC_FAILURE, refused.return_code);
    ASSERT_EQ(TWRC_SUCCESS, session.Enable().return_code);
    // In this mode each message taken from the queue is offered to the source with
    // MSG_PROCESSEVENT, and the notice comes back in TWMessage.
    EXPECT_EQ(MSG_XFERREADY, session.AwaitNotice(/*through_events=*/true));
    // Told once: the next event is not the source's.
    MSG message = {};
    // An empty message belongs to no window, so the source may claim it only if it still has a
    // notice to deliver.
    TW_EVENT event = {&message, MSG_NULL};
    EXPECT_EQ(TWRC_NOTDSEVENT, session.Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event));
    EXPECT_EQ(MSG_NULL, event.TWMessage);
    EXPECT_EQ(TWRC_XFERDONE, session.TransferNativeAndDiscard());
}

TEST(SourceNotices, Twain2ApplicationRegistersItsCallback) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    TW_CALLBACK callback = {reinterpret_cast<TW_MEMREF>(&::GetTickCount), 0, 0};
    EXPECT_EQ(TWRC_SUCCESS,
              session.Call(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback));
    session.ChooseFrame(40, 30);
    session.EnableAndAwaitTransfer();
    // The whole list is compared, so a second notice would fail as well. Even with a callback
    // registered, the notice goes to the DSM's entry, which records it here.
    EXPECT_EQ(std::vector<TW_UINT16>{MSG_XFERREADY}, session.notices);
}

TEST(SourceNotices, DisableBeforeTheNoticeSendsNone) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    // The message loop has not run yet, so the page is still unannounced when the source is
    // disabled; a notice left waiting would show up in the half second below.
    ASSERT_EQ(TWRC_SUCCESS, session.Enable().return_code);
    TW_USERINTERFACE ui = {};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
    EXPECT_EQ(MSG_NULL, session.NoticeWithinHalfASecond());
}

// Without a user interface of its own, ShowUI true scans at once and asks to
// be closed after the last page, as the user closing the window would.
TEST(SourceNotices, ShowUiSessionAsksToBeClosedAfterTheLastPage) {
    for (bool show_ui : {true, false}) {
        SCOPED_TRACE(show_ui ? "ShowUI true" : "ShowUI false");
        SourceSession session;
        ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
        session.ChooseFrame(40, 30);
        ASSERT_EQ(TWRC_SUCCESS, session.Enable(show_ui).return_code);
        ASSERT_EQ(MSG_XFERREADY, session.AwaitNotice());
        ASSERT_EQ(TWRC_XFERDONE, session.TransferNativeAndDiscard());
        TW_PENDINGXFERS pending = {};
        // The last page counts as finished only with this call. AwaitNotice counts notices that
        // come after it starts, so the close request has to arrive through the message loop and
        // not from inside MSG_ENDXFER.
        ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
        if (show_ui) {
            EXPECT_EQ(MSG_CLOSEDSREQ, session.AwaitNotice());
        } else {
            EXPECT_EQ(MSG_NULL, session.NoticeWithinHalfASecond());
        }
        TW_USERINTERFACE ui = {};
        // The close request changes no state by itself: the application still has to disable the
        // source, and the call succeeds in both modes.
        EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
    }
}

}  // namespace
