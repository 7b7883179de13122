// The three transfer mechanisms, each compared byte for byte with the
// simulated scanner's page, and what a failing scanner does to a transfer.
#include <gtest/gtest.h>

#include "QuillornFolder.h"
#include "ScriptedHub.h"
#include "SimBuilds.h"
#include "SourceSession.h"

using namespace twain_testing;

namespace {

// Odd widths, so that DIB and strip rows carry padding.
const unsigned WIDTH = 61;
// Not a multiple of ten, so the ten-row strips of the memory test end with a short one: four
// strips of 10 rows and a last one of 7.
const unsigned HEIGHT = 47;

struct Kind {
    const char* name;
    TW_UINT16 pixel_type;
    unsigned bits;
};
// The order counts: tests that need a single kind take KINDS[0] and rely on it being the colour
// one, with three bytes to a pixel.
const Kind KINDS[] = {{"colour", TWPT_RGB, 24}, {"grey", TWPT_GRAY, 8}};

// Brings a closed session to the point where a page waits to be fetched. Frame, pixel type and
// mechanism are all settled before the source is enabled, because TWAIN negotiates capabilities
// while the source is open but not yet enabled. The function returns void because the ASSERT_
// macros need that.
void ReadyFor(SourceSession& session, TW_UINT16 mechanism, const Kind& kind) {
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    session.ChooseFrame(WIDTH, HEIGHT);
    ASSERT_EQ(TWRC_SUCCESS,
              session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, kind.pixel_type).return_code);
    ASSERT_EQ(TWRC_SUCCESS, session.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, mechanism).return_code);
    session.EnableAndAwaitTransfer();
}

// MSG_ENDXFER acknowledges the page just fetched, and the source answers with the number of pages
// still to come. A count of 0 means the job is over, so this belongs after the transfer of a
// session's final page.
void ExpectLastPage(SourceSession& session) {
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
    EXPECT_EQ(0, pending.Count);
}

TEST(SourceTransfer, NativeDibOfEachKind) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        SourceSession session;
        ReadyFor(session, TWSX_NATIVE, kind);
        TW_IMAGEINFO info = {};
        ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info));
        EXPECT_EQ(static_cast<TW_INT16>(kind.bits), info.BitsPerPixel);
        EXPECT_EQ(kind.bits == 8 ? 1 : 3, info.SamplesPerPixel);
        EXPECT_EQ(8, info.BitsPerSample[0]);
        EXPECT_EQ(kind.pixel_type, static_cast<TW_UINT16>(info.PixelType));
        EXPECT_EQ(100.0, Unfix(info.XResolution));

        TW_HANDLE dib = nullptr;
        ASSERT_EQ(TWRC_XFERDONE, session.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib));
        const unsigned char* bytes = static_cast<unsigned char*>(::GlobalLock(dib));
        // The palette count starts at a nonzero value, so the 0 expected for colour can only have
        // come from the DIB itself.
        TW_UINT32 palette = 0xEEEE, header = 0;
        memcpy(&header, bytes, 4);
        // Offset 32 of a BITMAPINFOHEADER is biClrUsed, the number of palette entries that follow
        // the 40-byte header.
        memcpy(&palette, bytes + 32, 4);
        EXPECT_EQ(40u, header);
        EXPECT_EQ(kind.bits == 8 ? 256u : 0u, palette);
        // DIB rows are rounded up to a multiple of four bytes. Colour: 61 * 3 = 183 bytes become
        // 184. Grey: 61 bytes become 64.
        const size_t padded = (WIDTH * kind.bits / 8 + 3) / 4 * 4;
        // Header, palette and padded rows must account for the whole block. Colour: 40 + 0 + 184 *
        // 47 = 8688 bytes. Grey: 40 + 1024 + 64 * 47 = 4072 bytes.
        EXPECT_EQ(40 + palette * 4 + padded * HEIGHT, ::GlobalSize(dib));
        if (kind.bits == 8) {
            // Palette entry 200 is grey 200.
            const unsigned char entry[4] = {200, 200, 200, 0};
            // Entries are four bytes each (blue, green, red, reserved), so entry 200 begins at
            // byte 40 + 800 = 840.
            EXPECT_EQ(0, memcmp(bytes + 40 + 200 * 4, entry, 4));
        }
        unsigned width = 0, height = 0, bits = 0;
        // Has to run while the handle is locked, since it reads through the locked pointer. The
        // vector holds its own bytes and can still be compared once the DIB is freed.
        const std::vector<unsigned char> pixels = PixelsOfDib(bytes, &width, &height, &bits);
        ::GlobalUnlock(dib);
        ::GlobalFree(dib);
        EXPECT_EQ(WIDTH, width);
        EXPECT_EQ(HEIGHT, height);
        EXPECT_EQ(kind.bits, bits);
        EXPECT_TRUE(pixels == ScannerPage(WIDTH, HEIGHT, kind.bits));
        ExpectLastPage(session);
    }
}

// A page larger than one transaction's band (64 KiB) is read band after
// band, riding out the simulated scanner's deliberate empty read.
TEST(SourceTransfer, PageOfSeveralBandsArrivesWhole) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    // 401 * 3 * 203 = 244209 bytes of pixels, more than three times 65536, so the page needs at
    // least four bands. Neither pixel type nor mechanism is set here: the test relies on the
    // source starting out with colour and native transfer.
    session.ChooseFrame(401, 203);
    session.EnableAndAwaitTransfer();
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(TWRC_XFERDONE, session.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib));
    unsigned width = 0, height = 0, bits = 0;
    const std::vector<unsigned char> pixels =
        PixelsOfDib(static_cast<unsigned char*>(::GlobalLock(dib)), &width, &height, &bits);
    ::GlobalUnlock(dib);
    ::GlobalFree(dib);
    EXPECT_EQ(401u, width);
    EXPECT_EQ(203u, height);
    EXPECT_TRUE(pixels == ScannerPage(401, 203, 24));
}

// Strips of whole padded rows from the top, in a buffer of the
// application's own (a pointer) or of the DSM's memory (a handle).
TEST(SourceTransfer, MemoryStripsOfEachKind) {
    for (const Kind& kind : KINDS) {
        for (bool by_handle : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.name << (by_handle ? ", handle" : ", pointer"));
            SourceSession session;
            ReadyFor(session, TWSX_MEMORY, kind);
            TW_SETUPMEMXFER setup = {};
            ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup));
            // The same rounding to four bytes as in a DIB: 184 bytes for colour, 64 for grey. The
            // smallest buffer the source may ask for is exactly one such row.
            const TW_UINT32 row_bytes = (WIDTH * kind.bits / 8 + 3) / 4 * 4;
            EXPECT_EQ(row_bytes, setup.MinBufSize);
            EXPECT_GE(setup.Preferred, setup.MinBufSize);
            // The preferred size has to be a whole number of rows, so that a buffer of that size
            // is filled without a remainder.
            EXPECT_EQ(0u, setup.Preferred % row_bytes);

            // Ten rows a strip: the last one is short.
            const TW_UINT32 buffer_size = 10 * row_bytes + row_bytes / 2;
            // GHND memory is moveable, so the handle isn't an address: whoever reads or writes the
            // block must lock it first.
            HGLOBAL handle = ::GlobalAlloc(GHND, buffer_size);
            std::vector<unsigned char> own(buffer_size);
            std::vector<unsigned char> page;
            TW_UINT16 result = TWRC_SUCCESS;
            TW_UINT32 next_row = 0;
            // TWRC_SUCCESS means that more strips follow, and TWRC_XFERDONE comes with the last
            // one. Anything else stops the test at the assertion below, so the loop can't spin on
            // a failure.
            while (result == TWRC_SUCCESS) {
                // Cleared on each pass, so the values checked below come from this call and not
                // from the strip before.
                TW_IMAGEMEMXFER strip = {};
                strip.Memory.Flags = TWMF_APPOWNS | (by_handle ? TWMF_HANDLE : TWMF_POINTER);
                strip.Memory.Length = buffer_size;
                strip.Memory.TheMem = by_handle ? handle : own.data();
                result = session.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
                ASSERT_TRUE(result == TWRC_SUCCESS || result == TWRC_XFERDONE) << result;
                EXPECT_EQ(row_bytes, strip.BytesPerRow);
                EXPECT_EQ(WIDTH, strip.Columns);
                // Strips must follow each other without gap or overlap: the offsets run 0, 10, 20,
                // 30, 40.
                EXPECT_EQ(next_row, strip.YOffset);
                EXPECT_EQ(strip.Rows * row_bytes, strip.BytesWritten);
                // The final strip has 47 % 10 = 7 rows.
                EXPECT_EQ(result == TWRC_XFERDONE ? HEIGHT % 10 : 10u, strip.Rows);
                const unsigned char* data =
                    by_handle ? static_cast<unsigned char*>(::GlobalLock(handle)) : own.data();
                for (TW_UINT32 row = 0; row < strip.Rows; ++row) {
                    // Rows lie row_bytes apart in the buffer, but just their pixel bytes are
                    // collected: 183 of 184 for colour, 61 of 64 for grey. The simulated scanner's
                    // page has no padding to compare with.
                    const unsigned char* start = data + row * row_bytes;
                    page.insert(page.end(), start, start + WIDTH * kind.bits / 8);
                }
                if (by_handle) ::GlobalUnlock(handle);
                next_row += strip.Rows;
            }
            ::GlobalFree(handle);
            EXPECT_TRUE(page == ScannerPage(WIDTH, HEIGHT, kind.bits));
            ExpectLastPage(session);
        }
    }
}

TEST(SourceTransfer, MemoryBufferSmallerThanARowIsRefused) {
    SourceSession session;
    ReadyFor(session, TWSX_MEMORY, KINDS[0]);
    // 183 bytes, a single byte less than the padded row of 184, which makes this the tightest case
    // that must be refused.
    std::vector<unsigned char> buffer(WIDTH * 3);  // one row without its padding
    TW_IMAGEMEMXFER strip = {};
    strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()),
                    buffer.data()};
    EXPECT_EQ(TWRC_FAILURE, session.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip));
    EXPECT_EQ(TWCC_BADVALUE, session.Condition());
}

TEST(SourceTransfer, FileIsABmpOfEachKind) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        SourceSession session;
        ReadyFor(session, TWSX_FILE, kind);
        TW_SETUPFILEXFER setup = {};
        ASSERT_EQ(TWRC_SUCCESS,
                  session.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &setup));
        EXPECT_STREQ("TWAIN.BMP", setup.FileName);
        EXPECT_EQ(TWFF_BMP, setup.Format);
        const std::string path = session.Folder().TrackFile("page.bmp");
        strcpy(setup.FileName, path.c_str());
        // A format other than BMP is refused when it is set, not later at the transfer. The same
        // structure is then accepted with nothing but the format changed, which shows that the
        // format was the cause.
        setup.Format = TWFF_TIFF;
        EXPECT_EQ(TWRC_FAILURE, session.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup));
        EXPECT_EQ(TWCC_BADVALUE, session.Condition());
        setup.Format = TWFF_BMP;
        ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup));

        ASSERT_EQ(TWRC_XFERDONE, session.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr));
        const std::string file = testing_support::ReadFileBytes(path);
        // The BMP file header (14 bytes) and the info header (40 bytes) must be there, with
        // something after them, before the fixed offsets below are read.
        ASSERT_GT(file.size(), 54u);
        EXPECT_EQ('B', file[0]);
        EXPECT_EQ('M', file[1]);
        TW_UINT32 file_size = 0, pixel_offset = 0;
        // In a BMP file header the file size is at byte 2 and the offset of the pixels at byte 10.
        memcpy(&file_size, &file[2], 4);
        memcpy(&pixel_offset, &file[10], 4);
        EXPECT_EQ(file.size(), file_size);
        // The pixels start at byte 54 in colour, and at 1078 in grey, after 256 palette entries of
        // four bytes.
        EXPECT_EQ(14u + 40u + (kind.bits == 8 ? 1024u : 0u), pixel_offset);
        unsigned width = 0, height = 0, bits = 0;
        // After its 14-byte file header a BMP is laid out like the DIB of a native transfer, so
        // the same reader serves both.
        EXPECT_TRUE(PixelsOfDib(reinterpret_cast<const unsigned char*>(&file[14]), &width, &height,
                                &bits) == ScannerPage(WIDTH, HEIGHT, kind.bits));
        ExpectLastPage(session);
    }
}

TEST(SourceTransfer, FileThatCannotBeWrittenFailsTheTransferOnly) {
    SourceSession session;
    ReadyFor(session, TWSX_FILE, KINDS[0]);
    TW_SETUPFILEXFER setup = {};
    strcpy(setup.FileName, (session.Folder().Path() + "no such folder\\page.bmp").c_str());
    setup.Format = TWFF_BMP;
    // Setting the path succeeds although its folder doesn't exist. The failure appears when the
    // transfer tries to write the file.
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup));
    EXPECT_EQ(TWRC_FAILURE, session.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr));
    EXPECT_EQ(TWCC_FILEWRITEERROR, session.Condition());
    // Still in state 6: a file that can be written takes the same page.
    strcpy(setup.FileName, session.Folder().TrackFile("page.bmp").c_str());
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup));
    // No MSG_ENDXFER was sent after the failed attempt, so the page was still pending and could be
    // fetched again.
    EXPECT_EQ(TWRC_XFERDONE, session.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr));
}

// CAP_XFERCOUNT 2: two pages, each scanned afresh; then back to state 5.
TEST(SourceTransfer, TransferCountGivesThatManyPages) {
    SourceSession session;
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    session.ChooseFrame(WIDTH, HEIGHT);
    session.SetOneValue(CAP_XFERCOUNT, TWTY_INT16, 2);
    session.EnableAndAwaitTransfer();
    // The count after each MSG_ENDXFER is what remains: 1 after the first page, 0 after the
    // second.
    for (TW_UINT16 left : {1, 0}) {
        ASSERT_EQ(TWRC_XFERDONE, session.TransferNativeAndDiscard());
        TW_PENDINGXFERS pending = {};
        ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
        EXPECT_EQ(left, pending.Count);
    }
    TW_HANDLE dib = nullptr;
    // With no page left a further transfer is out of sequence. Disabling the source still succeeds
    // afterwards, so it is enabled but has nothing to transfer.
    EXPECT_EQ(TWCC_SEQERROR,
              session.Ask(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib).condition_code);
    TW_USERINTERFACE ui = {};
    EXPECT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
}

// A scanner played by the fake transport module: it identifies itself and
// takes the parameters, then fails the page's transaction.
TEST(SourceTransfer, ScannerThatFailsMidScanEndsTheSession) {
    struct Row {
        const char* name;
        std::string page_answer;  // what the reads of READ IMAGE deliver
        // The number of bytes each successive read returns. Two zeros are two reads in a row that
        // bring nothing.
        std::deque<unsigned long> page_read_counts;
        TW_UINT16 condition;
    };
    // clang-format off
    const Row rows[] = {
        {"no answer", "", {0, 0}, TWCC_CHECKDEVICEONLINE},
        {"error status", "\x04", {1}, TWCC_BUMMER},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The hub is shared by the rows, so the script of the previous one has to be cleared
        // before a new one is written.
        testing_support::Hub().Reset();
        SourceSession session(Dsm::Twain2, /*with_scanner=*/false);
        session.Folder().AddModule(testing_support::DM);
        testing_support::PortScript& port = testing_support::Hub().Script(testing_support::DM);
        const std::vector<unsigned char> identity = sim_testing::DocumentedIdentifyResponse();
        // All answers form one stream, which read_counts cuts up in order: the identity, one zero
        // byte, then the page's answer. The zero is appended as a char because the literal "\0"
        // would add nothing to a string.
        port.read_source = std::string(identity.begin(), identity.end()) + '\0' + row.page_answer;
        port.read_counts = {static_cast<unsigned long>(identity.size()), 1};
        port.read_counts.insert(port.read_counts.end(), row.page_read_counts.begin(),
                                row.page_read_counts.end());
        ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
        session.ChooseFrame(WIDTH, HEIGHT);
        session.EnableAndAwaitTransfer();

        TW_HANDLE dib = nullptr;
        const Reply failed = session.Ask(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        EXPECT_EQ(TWRC_FAILURE, failed.return_code);
        EXPECT_EQ(row.condition, failed.condition_code);
        // A failed transfer hands out no handle, so there is nothing to free.
        EXPECT_EQ(nullptr, dib);
        TW_PENDINGXFERS pending = {};
        // The failed page must still be ended. The source then asks to be closed, unlike after a
        // file that can't be written, where the session goes on.
        ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
        EXPECT_EQ(0, pending.Count);
        EXPECT_EQ(MSG_CLOSEDSREQ, session.AwaitNotice());
    }
}

}  // namespace
