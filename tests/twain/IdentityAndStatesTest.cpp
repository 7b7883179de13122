// The source's identity, its opening and closing, the state machine and the
// notices, called through DS_Entry as a DSM calls it.
#include <gtest/gtest.h>

#include <string.h>

#include "SourceSession.h"

using namespace twain_testing;

namespace {

TEST(SourceIdentity, ListedWithANullOriginAsATwain2ImageSource) {
    SourceSession session;
    TW_IDENTITY identity = {};
    identity.Id = 42;
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity));
    EXPECT_EQ(42u, identity.Id);  // the DSM's own
    EXPECT_STREQ("Quillorn", identity.Manufacturer);
    EXPECT_STREQ("SIM", identity.ProductFamily);
    EXPECT_STREQ("Quillorn SIM-1", identity.ProductName);
    EXPECT_EQ(2, identity.ProtocolMajor);
    EXPECT_EQ(4, identity.ProtocolMinor);
    EXPECT_EQ(DG_CONTROL | DG_IMAGE | DF_DS2, identity.SupportedGroups);
    EXPECT_EQ(1, identity.Version.MajorNum);
    EXPECT_STREQ("1.0.0", identity.Version.Info);
}

TEST(SourceIdentity, OpenKeepsTheIdTheDsmGaveAndCloses) {
    SourceSession session;
    const Reply opened = session.Open(1234);
    ASSERT_EQ(TWRC_SUCCESS, opened.return_code);
    EXPECT_EQ(1234u, session.source.Id);
    EXPECT_STREQ("Quillorn SIM-1", session.source.ProductName);
    const Reply again = session.Ask(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &session.source);
    EXPECT_EQ(TWRC_FAILURE, again.return_code);
    EXPECT_EQ(TWCC_MAXCONNECTIONS, again.condition_code);
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &session.source));
    // Closed, it opens again.
    EXPECT_EQ(TWRC_SUCCESS, session.Open(1235).return_code);
}

TEST(SourceIdentity, WithoutAScannerOpenFailsWithDeviceOffline) {
    SourceSession session(Dsm::Twain2, /*with_scanner=*/false);
    const Reply opened = session.Open();
    EXPECT_EQ(TWRC_FAILURE, opened.return_code);
    EXPECT_EQ(TWCC_CHECKDEVICEONLINE, opened.condition_code);
    // Still in state 3: capabilities are out of sequence.
    SourceSession::Container container;
    EXPECT_EQ(TWCC_SEQERROR,
              session.GetCapability(ICAP_PIXELTYPE, MSG_GET, &container).condition_code);
}

TEST(SourceTransfer, NativePageArrivesAfterEnableHasReturned) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open(7).return_code);
    session.ChooseFrame(64, 48);
    ASSERT_EQ(TWRC_SUCCESS, session.Enable().return_code);
    EXPECT_TRUE(session.notices.empty());
    ASSERT_EQ(MSG_XFERREADY, session.AwaitNotice());
    EXPECT_FALSE(session.notice_during_call);
    EXPECT_EQ(7u, session.notice_origin_ids.back());

    TW_IMAGEINFO info = {};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info));
    EXPECT_EQ(64, info.ImageWidth);
    EXPECT_EQ(48, info.ImageLength);
    EXPECT_EQ(24, info.BitsPerPixel);

    TW_HANDLE dib = nullptr;
    ASSERT_EQ(TWRC_XFERDONE, session.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib));
    ASSERT_NE(nullptr, dib);
    unsigned width = 0, height = 0, bits = 0;
    const std::vector<unsigned char> pixels =
        PixelsOfDib(static_cast<unsigned char*>(::GlobalLock(dib)), &width, &height, &bits);
    ::GlobalUnlock(dib);
    ::GlobalFree(dib);
    EXPECT_EQ(64u, width);
    EXPECT_EQ(48u, height);
    EXPECT_EQ(24u, bits);
    EXPECT_TRUE(pixels == ScannerPage(64, 48, 24));

    TW_PENDINGXFERS pending = {};
    pending.Count = 99;
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
    EXPECT_EQ(0, pending.Count);
    TW_USERINTERFACE ui = {};
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &session.source));
}

}  // namespace
