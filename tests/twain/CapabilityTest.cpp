// DAT_CAPABILITY: the capabilities the source lists, each one's containers,
// values, defaults and constraints, and DAT_IMAGELAYOUT's frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "SourceSession.h"

using namespace twain_testing;

namespace {

typedef SourceSession::Container Container;

class OpenSource : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code); }

    // A reply other than TWRC_SUCCESS marks the test failed but does not stop it, since gtest's
    // ASSERT macros need a function that returns void. After such a failure the container may hold
    // nothing, so callers must allow for empty items.
    Container Get(TW_UINT16 cap, TW_UINT16 message = MSG_GET) {
        Container container;
        const Reply reply = session.GetCapability(cap, message, &container);
        EXPECT_EQ(TWRC_SUCCESS, reply.return_code) << "capability 0x" << std::hex << cap;
        return container;
    }
    // Returns the first item as its raw 32 bits: a TWTY_FIX32 value still has to go through
    // ItemFix, and a signed one through a cast. The filler 0xEEEEEEEE for an empty container
    // equals no value the tests expect, so an empty answer fails the comparison instead of reading
    // past the vector.
    TW_UINT32 Current(TW_UINT16 cap) {
        const Container container = Get(cap, MSG_GETCURRENT);
        return container.items.empty() ? 0xEEEEEEEE : container.items[0];
    }

    // gtest builds a new fixture for each test, so each test negotiates on a session object of its
    // own.
    SourceSession session;
};

// What a self-certification asks for first: every capability that all
// sources and all image sources must have, and the ones applications
// negotiate, listed in CAP_SUPPORTEDCAPS and nothing else.
const TW_UINT16 EXPECTED_CAPS[] = {
    CAP_XFERCOUNT,          CAP_SUPPORTEDCAPS,
    CAP_SUPPORTEDDATS,      CAP_UICONTROLLABLE,
    CAP_DEVICEONLINE,       CAP_ENABLEDSUIONLY,
    CAP_INDICATORS,         ICAP_COMPRESSION,
    ICAP_PIXELTYPE,         ICAP_UNITS,
    ICAP_XFERMECH,          ICAP_BITDEPTH,
    ICAP_BITORDER,          ICAP_PLANARCHUNKY,
    ICAP_PIXELFLAVOR,       ICAP_PHYSICALWIDTH,
    ICAP_PHYSICALHEIGHT,    ICAP_XNATIVERESOLUTION,
    ICAP_YNATIVERESOLUTION, ICAP_XRESOLUTION,
    ICAP_YRESOLUTION,       ICAP_FRAMES,
    ICAP_MAXFRAMES,         ICAP_IMAGEFILEFORMAT,
};
// The ones an application may set (to one of their values at least).
const TW_UINT16 SETTABLE_CAPS[] = {
    CAP_XFERCOUNT,    CAP_INDICATORS,   ICAP_COMPRESSION, ICAP_PIXELTYPE,    ICAP_UNITS,
    ICAP_XFERMECH,    ICAP_BITDEPTH,    ICAP_BITORDER,    ICAP_PLANARCHUNKY, ICAP_PIXELFLAVOR,
    ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_FRAMES,      ICAP_MAXFRAMES,    ICAP_IMAGEFILEFORMAT,
};

// Whatever is not in SETTABLE_CAPS counts as read-only, so a new settable capability has to be
// entered in both tables.
bool IsSettable(TW_UINT16 cap) {
    return std::find(std::begin(SETTABLE_CAPS), std::end(SETTABLE_CAPS), cap) !=
           std::end(SETTABLE_CAPS);
}

TEST_F(OpenSource, SupportedCapsListsExactlyWhatIsSupported) {
    const Container listed = Get(CAP_SUPPORTEDCAPS);
    EXPECT_EQ(TWON_ARRAY, listed.con_type);
    EXPECT_EQ(TWTY_UINT16, listed.item_type);
    // Widened to 32 bits to match the type of Container's items. Both lists are sorted before they
    // are compared, so the order is free, but a capability listed twice still fails.
    std::vector<TW_UINT32> expected(std::begin(EXPECTED_CAPS), std::end(EXPECTED_CAPS));
    std::vector<TW_UINT32> items = listed.items;
    std::sort(expected.begin(), expected.end());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(expected, items);
    // The containers came from the DSM's memory, and were all handed over.
    EXPECT_TRUE(session.dsm_handles.empty());
}

// Walks through EXPECTED_CAPS and checks that the operations a capability claims under
// MSG_QUERYSUPPORT are those it carries out. The ASSERT on the container type leaves the whole
// test, not just the current capability.
TEST_F(OpenSource, EveryCapabilityAnswersEveryMessageItSaysItSupports) {
    for (TW_UINT16 cap : EXPECTED_CAPS) {
        SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << cap);
        const Container support = Get(cap, MSG_QUERYSUPPORT);
        ASSERT_EQ(TWON_ONEVALUE, support.con_type);
        EXPECT_EQ(TWTY_INT32, support.item_type);
        const TW_UINT32 reading = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;
        // The bits are compared as a whole, so claiming too much fails just as claiming too little
        // does.
        const TW_UINT32 bits = IsSettable(cap) ? reading | TWQC_SET | TWQC_RESET : reading;
        EXPECT_EQ(bits, support.items.at(0));

        const Container current = Get(cap, MSG_GETCURRENT);
        const Container preset = Get(cap, MSG_GETDEFAULT);
        // The container is dropped on purpose: Get itself checks that the message succeeds.
        Get(cap, MSG_GET);
        EXPECT_NE(0, current.con_type);
        EXPECT_EQ(current.item_type, preset.item_type);
        if (!IsSettable(cap)) {
            // The condition has to be TWCC_CAPBADOPERATION and not TWCC_BADVALUE: what is refused
            // is the operation, whatever value comes with it. MSG_RESET is refused in the same
            // way.
            const Reply set = session.SetOneValue(cap, current.item_type, 0);
            EXPECT_EQ(TWCC_CAPBADOPERATION, set.condition_code);
            EXPECT_EQ(TWCC_CAPBADOPERATION,
                      session.SetOneValue(cap, current.item_type, 0, MSG_RESET).condition_code);
            continue;
        }
        // A settable capability takes its current value back, and resets.
        Reply set = {};
        // A frame has four edges and does not fit in a 32-bit item, so it is kept in `frames` and
        // goes back through SetFrame.
        if (current.item_type == TWTY_FRAME) {
            set = session.SetFrame(cap, current.frames.at(0));
        } else {
            set = session.SetOneValue(cap, current.item_type, current.items.at(0));
        }
        EXPECT_EQ(TWRC_SUCCESS, set.return_code);
        Container reset;
        EXPECT_EQ(TWRC_SUCCESS, session.GetCapability(cap, MSG_RESET, &reset).return_code);
    }
}

// ICAP_BRIGHTNESS stands for the capabilities outside EXPECTED_CAPS. The answer must be the same
// for reading, setting, resetting and querying support.
TEST_F(OpenSource, UnknownCapabilityIsUnsupported) {
    for (TW_UINT16 message : {MSG_GET, MSG_GETCURRENT, MSG_SET, MSG_RESET, MSG_QUERYSUPPORT}) {
        Container container;
        const Reply reply = session.GetCapability(ICAP_BRIGHTNESS, message, &container);
        EXPECT_EQ(TWRC_FAILURE, reply.return_code);
        EXPECT_EQ(TWCC_CAPUNSUPPORTED, reply.condition_code);
    }
}

// The choices applications set from an enumeration: items, current and
// default; each item set and read back; a value outside them refused.
TEST_F(OpenSource, EnumeratedChoicesSetAndRefuseOthers) {
    struct Row {
        TW_UINT16 cap;
        TW_UINT16 type;
        std::vector<TW_UINT32> items;
        // Expected as the default, as the current value before anything is set, and again after
        // MSG_RESET.
        TW_UINT32 preset;
        // For the two resolutions this must lie outside the range from 75 to 300, as 600 and 50
        // do: a value between two choices is rounded with TWRC_CHECKSTATUS instead of refused.
        TW_UINT32 refused;
    };
    // clang-format off
    const Row rows[] = {
        {ICAP_PIXELTYPE, TWTY_UINT16, {TWPT_RGB, TWPT_GRAY}, TWPT_RGB, TWPT_BW},
        {ICAP_XFERMECH, TWTY_UINT16, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}, TWSX_NATIVE, TWSX_MEMFILE},
        {ICAP_UNITS, TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}, TWUN_INCHES, TWUN_TWIPS},
        {ICAP_XRESOLUTION, TWTY_FIX32, {FixItem(75), FixItem(100), FixItem(150), FixItem(200), FixItem(300)}, FixItem(100), FixItem(600)},
        {ICAP_YRESOLUTION, TWTY_FIX32, {FixItem(75), FixItem(100), FixItem(150), FixItem(200), FixItem(300)}, FixItem(100), FixItem(50)},
        {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, {TWFF_BMP}, TWFF_BMP, TWFF_TIFF},
        {ICAP_COMPRESSION, TWTY_UINT16, {TWCP_NONE}, TWCP_NONE, 1},
        {ICAP_BITORDER, TWTY_UINT16, {TWBO_MSBFIRST}, TWBO_MSBFIRST, TWBO_LSBFIRST},
        {ICAP_PLANARCHUNKY, TWTY_UINT16, {TWPC_CHUNKY}, TWPC_CHUNKY, TWPC_PLANAR},
        {ICAP_PIXELFLAVOR, TWTY_UINT16, {TWPF_CHOCOLATE}, TWPF_CHOCOLATE, TWPF_VANILLA},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << row.cap);
        const Container offered = Get(row.cap);
        EXPECT_EQ(TWON_ENUMERATION, offered.con_type);
        EXPECT_EQ(row.type, offered.item_type);
        EXPECT_EQ(row.items, offered.items);
        // Guards the indexing in the next check, which would otherwise read past the end of the
        // vector.
        ASSERT_LT(offered.default_index, offered.items.size());
        EXPECT_EQ(row.preset, offered.items[offered.default_index]);
        // Holds because nothing has set this capability yet in the session, and because each
        // earlier row ends with a reset.
        EXPECT_EQ(offered.default_index, offered.current_index);
        for (TW_UINT32 item : row.items) {
            EXPECT_EQ(TWRC_SUCCESS, session.SetOneValue(row.cap, row.type, item).return_code);
            EXPECT_EQ(item, Current(row.cap));
        }
        const Reply refused = session.SetOneValue(row.cap, row.type, row.refused);
        EXPECT_EQ(TWRC_FAILURE, refused.return_code);
        EXPECT_EQ(TWCC_BADVALUE, refused.condition_code);
        // The loop above set the last item last, so that is what the refusal must leave in place.
        // For ICAP_PIXELTYPE: RGB and then GRAY are set, BW is refused, and GRAY is still current.
        EXPECT_EQ(row.items.back(), Current(row.cap));
        Container reset;
        // Puts the default back for the rows that follow as well: the resolution rows, for
        // instance, run in inches again after the units row has ended on pixels.
        ASSERT_EQ(TWRC_SUCCESS, session.GetCapability(row.cap, MSG_RESET, &reset).return_code);
        EXPECT_EQ(row.preset, reset.items.at(reset.current_index));
        EXPECT_EQ(row.preset, Current(row.cap));
    }
}

// The containers are written as 16-bit words, so each 32-bit field takes two of them, low word
// first. In the first one, "2, 0" is a count of 2 and "1, 0" the current index 1, which picks
// TWPT_GRAY.
TEST_F(OpenSource, WrongContainersAndItemTypesAreBadValues) {
    // An enumeration sets its current item.
    const TW_UINT16 grey_enumeration[] = {TWTY_UINT16, 2, 0, 1, 0, 0, 0, TWPT_RGB, TWPT_GRAY};
    struct Row {
        const char* name;
        TW_UINT16 con_type;
        const void* bytes;
        size_t size;
        TW_UINT16 condition;
    };
    // The value is one that the capability offers; just the item type differs from TWTY_UINT16.
    const TW_UINT16 as_uint32[] = {TWTY_UINT32, TWPT_GRAY, 0};
    // As a range: from 0 to 2 in steps of 1, with default and current value 2. The "array" row
    // sends the same bytes, where the first "0, 0" is read as a count of 0.
    const TW_UINT16 range[] = {TWTY_UINT16, 0, 0, 2, 0, 1, 0, 2, 0, 2, 0};
    // Two items have the indices 0 and 1, so the current index 2 is the first one past the list.
    const TW_UINT16 past_the_list[] = {TWTY_UINT16, 2, 0, 2, 0, 0, 0, TWPT_RGB, TWPT_GRAY};
    // Lists that claim more than their handle holds.
    const TW_UINT16 type_alone[] = {TWTY_UINT16};
    // The count "0, 1" is 65536, so the current index 1000 is within the claimed list and only the
    // size of the handle gives it away. The items start at byte 14, which would put item 1000 at
    // byte 2014 of a block made for 16 bytes.
    const TW_UINT16 past_the_handle[] = {TWTY_UINT16, 0, 1, 1000, 0, 0, 0, TWPT_GRAY};
    // clang-format off
    const Row rows[] = {
        {"enumeration", TWON_ENUMERATION, grey_enumeration, sizeof(grey_enumeration), TWCC_SUCCESS},
        {"another item type", TWON_ONEVALUE, as_uint32, sizeof(as_uint32), TWCC_BADVALUE},
        {"range", TWON_RANGE, range, sizeof(range), TWCC_BADVALUE},
        {"array", TWON_ARRAY, range, sizeof(range), TWCC_BADVALUE},
        {"current index past the list", TWON_ENUMERATION, past_the_list, sizeof(past_the_list), TWCC_BADVALUE},
        {"no container", TWON_ONEVALUE, nullptr, 0, TWCC_BADVALUE},
        {"item type alone", TWON_ONEVALUE, type_alone, sizeof(type_alone), TWCC_BADVALUE},
        {"current item past the handle", TWON_ENUMERATION, past_the_handle, sizeof(past_the_handle), TWCC_BADVALUE},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row from RGB, so that GRAY afterwards can only come from this row's
        // container.
        session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
        TW_CAPABILITY capability = {ICAP_PIXELTYPE, row.con_type, nullptr};
        // The "no container" row has no bytes and sends a null handle.
        if (row.bytes) {
            // GHND asks for movable memory, so the handle has to be locked to get a pointer to
            // copy to.
            capability.hContainer = ::GlobalAlloc(GHND, row.size);
            memcpy(::GlobalLock(capability.hContainer), row.bytes, row.size);
            ::GlobalUnlock(capability.hContainer);
        }
        // The test still owns the container after MSG_SET, whether it was accepted or refused, and
        // frees it itself.
        const Reply reply = session.Ask(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
        ::GlobalFree(capability.hContainer);
        EXPECT_EQ(row.condition, reply.condition_code);
        EXPECT_EQ(row.condition == TWCC_SUCCESS ? TWPT_GRAY : TWPT_RGB, Current(ICAP_PIXELTYPE));
    }
}

// 120 is 20 away from 100 and 30 from 150, so it goes down; 180 is 20 away from 200 and 30 from
// 150, so it goes up. TWRC_CHECKSTATUS tells the application that the value was taken, but
// changed.
TEST_F(OpenSource, ResolutionBetweenTheChoicesIsRoundedWithCheckStatus) {
    const Reply rounded = session.SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, FixItem(120));
    EXPECT_EQ(TWRC_CHECKSTATUS, rounded.return_code);
    EXPECT_EQ(100.0, ItemFix(Current(ICAP_XRESOLUTION)));
    EXPECT_EQ(TWRC_CHECKSTATUS,
              session.SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, FixItem(180)).return_code);
    EXPECT_EQ(200.0, ItemFix(Current(ICAP_YRESOLUTION)));
    // The other axis stays.
    EXPECT_EQ(100.0, ItemFix(Current(ICAP_XRESOLUTION)));
}

// The depth is not a choice of its own: RGB allows 24 and gray allows 8. Setting the pixel type
// moves the depth without a call for it, and 8 is refused until then.
TEST_F(OpenSource, BitDepthFollowsThePixelType) {
    EXPECT_EQ(24u, Current(ICAP_BITDEPTH));
    EXPECT_EQ(TWCC_BADVALUE, session.SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, 8).condition_code);
    session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY);
    EXPECT_EQ(8u, Current(ICAP_BITDEPTH));
    EXPECT_EQ(std::vector<TW_UINT32>{8}, Get(ICAP_BITDEPTH).items);
    EXPECT_EQ(TWRC_SUCCESS, session.SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, 8).return_code);
}

TEST_F(OpenSource, ReadOnlyValues) {
    EXPECT_EQ(TW_TRUE, Current(CAP_UICONTROLLABLE));
    EXPECT_EQ(TW_TRUE, Current(CAP_DEVICEONLINE));
    EXPECT_EQ(TW_FALSE, Current(CAP_ENABLEDSUIONLY));
    EXPECT_EQ(300.0, ItemFix(Current(ICAP_XNATIVERESOLUTION)));
    EXPECT_EQ(300.0, ItemFix(Current(ICAP_YNATIVERESOLUTION)));
    // The glass in the current units.
    EXPECT_EQ(8.5, ItemFix(Current(ICAP_PHYSICALWIDTH)));
    EXPECT_EQ(11.0, ItemFix(Current(ICAP_PHYSICALHEIGHT)));
    session.SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS);
    // 8.5 inches times 2.54. A TW_FIX32 counts in steps of 1/65536 and cannot hold 21.59 exactly,
    // hence the tolerance.
    EXPECT_NEAR(21.59, ItemFix(Current(ICAP_PHYSICALWIDTH)), 1e-4);
    session.SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS);
    session.SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, FixItem(300));
    // In pixels each axis uses its own resolution: 8.5 inches at the default 100 give 850, and 11
    // inches at the 300 just set give 3300.
    EXPECT_EQ(850.0, ItemFix(Current(ICAP_PHYSICALWIDTH)));
    EXPECT_EQ(3300.0, ItemFix(Current(ICAP_PHYSICALHEIGHT)));
    const Container dats = Get(CAP_SUPPORTEDDATS);
    EXPECT_EQ(TWON_ARRAY, dats.con_type);
    // Each entry has the data group in its high word and the data argument type in its low word.
    EXPECT_EQ(
        1u, std::count(dats.items.begin(), dats.items.end(), DG_IMAGE << 16 | DAT_IMAGENATIVEXFER));
}

TEST_F(OpenSource, TransferCountIsAllOrAPositiveNumber) {
    // -1 stands for all images. The cast keeps the low 16 bits, so it does not matter whether the
    // item was sign-extended to 32 bits.
    EXPECT_EQ(-1, static_cast<TW_INT16>(Current(CAP_XFERCOUNT)));
    for (TW_INT16 refused : {0, -2}) {
        // The cast to TW_UINT16 passes -2 as 0xFFFE, without setting the upper half of the 32-bit
        // item.
        EXPECT_EQ(TWCC_BADVALUE,
                  session.SetOneValue(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT16>(refused))
                      .condition_code);
    }
    EXPECT_EQ(TWRC_SUCCESS, session.SetOneValue(CAP_XFERCOUNT, TWTY_INT16, 3).return_code);
    EXPECT_EQ(3u, Current(CAP_XFERCOUNT));
}

TEST_F(OpenSource, FrameAndLayoutAreOneFrameInTheCurrentUnits) {
    TW_IMAGELAYOUT layout = {};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout));
    EXPECT_EQ(8.5, Unfix(layout.Frame.Right));
    EXPECT_EQ(11.0, Unfix(layout.Frame.Bottom));
    EXPECT_EQ(1u, layout.DocumentNumber);

    // The edges come in the order left, top, right, bottom. The square is set through ICAP_FRAMES
    // and read back through DAT_IMAGELAYOUT, which shows that both work on one frame.
    const TW_FRAME inch_square = {Fix(1), Fix(2), Fix(2), Fix(3)};
    EXPECT_EQ(TWRC_SUCCESS, session.SetFrame(ICAP_FRAMES, inch_square).return_code);
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout));
    EXPECT_EQ(1.0, Unfix(layout.Frame.Left));
    EXPECT_EQ(3.0, Unfix(layout.Frame.Bottom));
    // The same frame in centimetres; a change of units moves no edge.
    session.SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS);
    const Container frame = Get(ICAP_FRAMES, MSG_GETCURRENT);
    ASSERT_EQ(1u, frame.frames.size());
    EXPECT_NEAR(2.54, Unfix(frame.frames[0].Left), 1e-4);
    EXPECT_NEAR(7.62, Unfix(frame.frames[0].Bottom), 1e-4);

    // Partly off the glass: cut to it, with TWRC_CHECKSTATUS.
    session.SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
    layout.Frame = {Fix(4), Fix(5), Fix(12), Fix(20)};
    // The source writes the frame it really took back into `layout`: right 12 becomes 8.5 and
    // bottom 20 becomes 11, while left 4 stays.
    EXPECT_EQ(TWRC_CHECKSTATUS, session.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout));
    EXPECT_EQ(8.5, Unfix(layout.Frame.Right));
    EXPECT_EQ(11.0, Unfix(layout.Frame.Bottom));
    EXPECT_EQ(4.0, Unfix(layout.Frame.Left));
    // Reversed, empty or wholly off the glass: refused, nothing changes.
    const TW_FRAME refused[] = {{Fix(3), Fix(1), Fix(2), Fix(2)},
                                {Fix(1), Fix(1), Fix(1), Fix(2)},
                                {Fix(9), Fix(1), Fix(10), Fix(2)}};
    for (const TW_FRAME& bad : refused) {
        layout.Frame = bad;
        EXPECT_EQ(TWRC_FAILURE, session.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout));
        // Asked directly after the failed call, because the condition code belongs to the latest
        // operation and SetFrame starts another one.
        EXPECT_EQ(TWCC_BADVALUE, session.Condition());
        EXPECT_EQ(TWCC_BADVALUE, session.SetFrame(ICAP_FRAMES, bad).condition_code);
    }
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout));
    // Left is still 4 from the frame that was cut to the glass, so none of the six refused
    // attempts, three by each way in, has changed it.
    EXPECT_EQ(4.0, Unfix(layout.Frame.Left));
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout));
    EXPECT_EQ(0.0, Unfix(layout.Frame.Left));
    EXPECT_EQ(8.5, Unfix(layout.Frame.Right));
}

TEST_F(OpenSource, ResetAllRestoresEveryDefault) {
    session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY);
    session.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
    session.SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, FixItem(300));
    session.ChooseFrame(10, 10);
    // MSG_RESETALL is not about one capability, so the identifier is 0 and there is no container.
    TW_CAPABILITY all = {0, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all));
    EXPECT_EQ(TWPT_RGB, Current(ICAP_PIXELTYPE));
    EXPECT_EQ(TWSX_NATIVE, Current(ICAP_XFERMECH));
    EXPECT_EQ(TWUN_INCHES, Current(ICAP_UNITS));
    EXPECT_EQ(100.0, ItemFix(Current(ICAP_XRESOLUTION)));
    // The width 8.5 means the whole glass only in inches, which is why the units are checked too.
    // A frame is not among the items, so Current cannot be used here.
    EXPECT_EQ(8.5, Unfix(Get(ICAP_FRAMES, MSG_GETCURRENT).frames.at(0).Right));
}

// A plain TEST, since the fixture's session is not built for Dsm::Twain1.
TEST(SourceCapabilities, Twain1ContainersAreGlobalMemory) {
    SourceSession session(Dsm::Twain1);
    ASSERT_EQ(TWRC_SUCCESS, session.Open().return_code);
    TW_CAPABILITY capability = {ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(TWRC_SUCCESS, session.Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability));
    EXPECT_TRUE(session.dsm_handles.empty());
    // ICAP_PIXELTYPE offers two 16-bit items, 4 bytes after the fixed part. GlobalSize may round a
    // block up, hence "at least", and it gives 0 for a handle that is not global memory.
    EXPECT_GE(::GlobalSize(capability.hContainer), offsetof(TW_ENUMERATION, ItemList) + 4);
    ::GlobalFree(capability.hContainer);
}

}  // namespace
