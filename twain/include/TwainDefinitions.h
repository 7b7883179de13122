// The TWAIN 2.4 definitions that the data source and the application tool
// use: the types, the structures (packed to 2 bytes, as on Windows), the
// triplets' values, the return and condition codes, the containers and the
// capabilities with their constants. Only what this tree needs is here; the
// values are the published protocol's. TW_HANDLE and TW_MEMREF are
// pointer-sized, so on 64-bit Windows a handle or pointer field is 8 bytes.
// It depends on no Windows header and compiles with clang-cl and with
// mingw-w64 g++ (C++17).
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
typedef char TW_STR32[34];
// The arrays are longer than the number in their names, here by two bytes and in TW_STR255 by one
// for the NUL. Bound a copy by sizeof, never by the name; the lengths are also part of the
// structures' layout.
typedef char TW_STR64[66];
typedef char TW_STR128[130];
typedef char TW_STR255[256];

typedef int8_t TW_INT8;
typedef int16_t TW_INT16;
typedef int32_t TW_INT32;
typedef uint8_t TW_UINT8;
typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
// Two bytes, unlike C++ bool (one) and Windows' BOOL (four), so a pointer to either of those
// cannot stand in for a TW_BOOL.
typedef uint16_t TW_BOOL;
// Wide enough for a pointer or a Windows timer's identifier on 64-bit Windows, where TW_UINT32
// would cut it.
typedef uintptr_t TW_UINTPTR;
typedef void* TW_HANDLE;
typedef void* TW_MEMREF;

#pragma pack(push, 2)

// A fixed-point number: Whole + Frac / 65536.
struct TW_FIX32 {
    // The sign is carried here alone, and Frac counts upwards from it: -1.5 is Whole -2 with Frac
    // 32768.
    TW_INT16 Whole;
    TW_UINT16 Frac;
};

// A rectangle in the current ICAP_UNITS.
struct TW_FRAME {
    // These are edges, not a corner and a size: a frame's width is Right - Left, as GeometryOf
    // computes it.
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// Without padding this adds up to 4 + 42 + 4 + 4 + 3 * 34 = 156 bytes. The structure passes
// between separately built modules, so a field added or moved here breaks the exchange with them.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};

// Containers (TWON_*): ItemList holds NumItems values of ItemType.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    // A 4-byte slot whatever ItemType says. A TW_FIX32 goes in as its bits, not converted to an
    // integer, so ItemType must be read before the value means anything.
    TW_UINT32 Item;
};

struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // Declared with one byte but runs on past it. A container takes offsetof(TW_ARRAY, ItemList)
    // plus NumItems times the item's size: three TW_UINT16 values need 6 + 6 = 12 bytes, and
    // sizeof(TW_ARRAY) says nothing about that.
    TW_UINT8 ItemList[1];
};

struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // Both indices are positions in ItemList counted from 0, not values. In a list made from
    // RESOLUTIONS, 100 dpi has index 1. An index from outside has to be compared with NumItems
    // before it is used.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];
};

struct TW_RANGE {
    TW_UINT16 ItemType;
    // The five slots hold values of ItemType as raw bits, like TW_ONEVALUE's Item, so fixed-point
    // ranges must be decoded before any comparison or step is computed.
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};

struct TW_CAPABILITY {
    TW_UINT16 Cap;
    // Names the structure behind hContainer. It has to be checked before the cast, since the
    // container structures place their fields differently after ItemType.
    TW_UINT16 ConType;
    // A handle, not an address: it must be locked through the memory that made it, as LockedHandle
    // does, before the container is read.
    TW_HANDLE hContainer;
};

struct TW_EVENT {
    TW_MEMREF pEvent;  // a Windows MSG*
    // The source's answer, filled while it handles the event: a notice such as MSG_XFERREADY, or
    // MSG_NULL when there is none.
    TW_UINT16 TWMessage;
};

struct TW_MEMORY {
    TW_UINT32 Flags;  // TWMF_*
    TW_UINT32 Length;
    // An address when Flags has TWMF_POINTER, but a handle that needs locking when it has
    // TWMF_HANDLE. Flags therefore has to be read first.
    TW_MEMREF TheMem;
};

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    // A 24-bit colour page has 3 samples of 8 bits each, which makes BitsPerPixel 24; a grey page
    // has 1 sample and 8 bits. The three fields must agree, as a reader may size its rows by any
    // of them.
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};

struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    // Counts the padding too: with rows padded as PaddedRowBytes gives them, 850 colour pixels
    // take 2552 bytes, and a strip of 10 rows takes 25520.
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

struct TW_PENDINGXFERS {
    // Unsigned, while ScanSettings keeps its count as TW_INT16 with -1 for every page: a -1 stored
    // here reads back as 65535.
    TW_UINT16 Count;
    // Two names for the same four bytes, so writing one changes the other.
    union {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
};

struct TW_SETUPFILEXFER {
    TW_STR255 FileName;
    TW_UINT16 Format;  // TWFF_*
    TW_INT16 VRefNum;
};

struct TW_SETUPMEMXFER {
    // The three sizes are in bytes. An application picks its buffer between the smallest and the
    // largest, so a smallest size below one padded row would leave no room for a whole row.
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};

struct TW_STATUS {
    TW_UINT16 ConditionCode;  // TWCC_*
    // Data and Reserved are the same two bytes, which keeps the structure at 4 bytes under either
    // name.
    union {
        TW_UINT16 Data;
        TW_UINT16 Reserved;
    };
};

// DAT_STATUSUTF8: the application fills Status (from DAT_STATUS); the source
// returns a text of Size bytes (NUL included) in a handle the application
// frees with the DSM's DSM_MemFree.
struct TW_STATUSUTF8 {
    TW_STATUS Status;
    TW_UINT32 Size;
    TW_HANDLE UTF8string;
};

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};

// The application's callback for MSG_XFERREADY and MSG_CLOSEDSREQ; it has the
// signature of DSMENTRYPROC.
struct TW_CALLBACK {
    TW_MEMREF CallBackProc;
    // Four bytes, too few for a pointer on 64-bit Windows. TW_CALLBACK2 widens the field to
    // pointer size, which moves Message from offset 12 to 16, so the two structures cannot be read
    // through one another.
    TW_UINT32 RefCon;
    TW_INT16 Message;
};

struct TW_CALLBACK2 {
    TW_MEMREF CallBackProc;
    TW_UINTPTR RefCon;
    TW_INT16 Message;
};

#pragma pack(pop)

typedef TW_IDENTITY* pTW_IDENTITY;

// On 64-bit Windows every calling convention keyword means the one x64
// convention, so the entries need none.
typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg,
                                  TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
// One argument shorter than DSMENTRYPROC: the DSM uses `dest` to choose the source, and the source
// it calls needs no destination. DS_Entry has this signature and must keep it.
typedef TW_UINT16 (*DSENTRYPROC)(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                 TW_MEMREF data);
// The four functions work as a set: a handle from DSM_MemAllocate goes back through DSM_MemFree,
// not through GlobalFree, as the DSM chooses what its handles are.
typedef TW_HANDLE (*DSM_MEMALLOCATE)(TW_UINT32 size);
typedef void (*DSM_MEMFREE)(TW_HANDLE handle);
typedef TW_MEMREF (*DSM_MEMLOCK)(TW_HANDLE handle);
typedef void (*DSM_MEMUNLOCK)(TW_HANDLE handle);

#pragma pack(push, 2)

// DAT_ENTRYPOINT: what a TWAIN 2 DSM hands a source before MSG_OPENDS (and an
// application after MSG_OPENDSM). Size is sizeof(TW_ENTRYPOINT).
struct TW_ENTRYPOINT {
    TW_UINT32 Size;
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};

#pragma pack(pop)

// The first condition lets a build with other than 8-byte pointers pass without testing the size,
// because the numbers here are those of 64-bit Windows.
static_assert(sizeof(void*) != 8 || sizeof(TW_IDENTITY) == 156, "TW_IDENTITY layout");
static_assert(sizeof(void*) != 8 || sizeof(TW_CAPABILITY) == 12, "TW_CAPABILITY layout");
// A check on the packing as well: 4 + 5 * 8 = 44, whereas natural alignment would put 4 bytes
// after Size and give 48.
static_assert(sizeof(void*) != 8 || sizeof(TW_ENTRYPOINT) == 44, "TW_ENTRYPOINT layout");
static_assert(sizeof(void*) != 8 || sizeof(TW_IMAGEMEMXFER) == 42, "TW_IMAGEMEMXFER layout");
static_assert(sizeof(void*) != 8 || sizeof(TW_USERINTERFACE) == 12, "TW_USERINTERFACE layout");
static_assert(sizeof(void*) != 8 || sizeof(TW_EVENT) == 10, "TW_EVENT layout");
static_assert(sizeof(void*) != 8 || sizeof(TW_CALLBACK2) == 18, "TW_CALLBACK2 layout");
// No pointers in these, so the sizes hold on every platform and are tested without a condition.
// Natural alignment would make TW_ONEVALUE 8 bytes.
static_assert(sizeof(TW_ONEVALUE) == 6 && sizeof(TW_RANGE) == 22, "container layout");
// The offset is tested rather than the size, because the items start there and their number
// varies: 2 + 3 * 4 = 14.
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14, "TW_ENUMERATION layout");
static_assert(offsetof(TW_ARRAY, ItemList) == 6, "TW_ARRAY layout");
static_assert(sizeof(TW_IMAGEINFO) == 42 && sizeof(TW_IMAGELAYOUT) == 28, "image layouts");
static_assert(sizeof(TW_SETUPFILEXFER) == 260 && sizeof(TW_PENDINGXFERS) == 6, "xfer layouts");

// ---------------------------------------------------------------------------
// Protocol version, groups and flags
// ---------------------------------------------------------------------------
constexpr TW_UINT16 TWON_PROTOCOLMAJOR = 2;
constexpr TW_UINT16 TWON_PROTOCOLMINOR = 4;

// Groups are bits in the low word. SUPPORTED_DATS shifts them into the high word, which their
// 32-bit type makes room for: DG_IMAGE << 16 | DAT_IMAGEINFO is 0x00020101.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DG_AUDIO = 0x0004;
// The DF_ flags share TW_IDENTITY::SupportedGroups with the groups and lie above the low word, so
// they never collide with them.
constexpr TW_UINT32 DF_DSM2 = 0x10000000;
constexpr TW_UINT32 DF_APP2 = 0x20000000;
constexpr TW_UINT32 DF_DS2 = 0x40000000;
// Strips the DF_ flags from SupportedGroups: DG_CONTROL | DG_IMAGE | DF_DS2 is 0x40000003, and
// masking leaves 3.
constexpr TW_UINT32 DG_MASK = 0xFFFF;

constexpr TW_UINT16 TWLG_ENGLISH_USA = 13;
constexpr TW_UINT16 TWCY_USA = 1;

// ---------------------------------------------------------------------------
// Data argument types (DAT_*)
// ---------------------------------------------------------------------------
constexpr TW_UINT16 DAT_NULL = 0x0000;
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP = 0x000a;
constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000c;
constexpr TW_UINT16 DAT_DEVICEEVENT = 0x000d;
constexpr TW_UINT16 DAT_FILESYSTEM = 0x000e;
constexpr TW_UINT16 DAT_PASSTHRU = 0x000f;
constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
constexpr TW_UINT16 DAT_STATUSUTF8 = 0x0011;
constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
constexpr TW_UINT16 DAT_METRICS = 0x0013;
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
constexpr TW_UINT16 DAT_PALETTE8 = 0x010a;
constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010b;
constexpr TW_UINT16 DAT_FILTER = 0x010c;
// Belongs to DG_CONTROL although its value lies above the image types, so the group cannot be told
// from the DAT. It also equals MSG_USERSELECT; the two never meet, as they travel in different
// arguments.
constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;

// ---------------------------------------------------------------------------
// Messages (MSG_*)
// ---------------------------------------------------------------------------
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
// Its effect depends on the DAT: with DAT_CAPABILITY it restores a default, with DAT_PENDINGXFERS
// it drops the pages still waiting.
constexpr TW_UINT16 MSG_RESET = 0x0007;
constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
constexpr TW_UINT16 MSG_GETHELP = 0x0009;
constexpr TW_UINT16 MSG_GETLABEL = 0x000a;
constexpr TW_UINT16 MSG_GETLABELENUM = 0x000b;
constexpr TW_UINT16 MSG_SETCONSTRAINT = 0x000c;
// The notices from here to MSG_DEVICEEVENT go from the source to the application, against the
// direction of the other triplets.
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
constexpr TW_UINT16 MSG_RESETALL = 0x0a01;

// ---------------------------------------------------------------------------
// Return codes (TWRC_*) and condition codes (TWCC_*)
// ---------------------------------------------------------------------------
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
// Done, but not exactly as asked, so it must not be handled as a failure. ApplyFrame returns it
// for a frame cut to the glass, which has by then been stored.
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// The success code of a finished transfer. A memory transfer answers TWRC_SUCCESS while strips
// remain and this with the last one, so a test for TWRC_SUCCESS alone would miss the end.
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;
constexpr TW_UINT16 TWRC_BUSY = 10;
constexpr TW_UINT16 TWRC_SCANNERLOCKED = 11;

constexpr TW_UINT16 TWCC_SUCCESS = 0;
// Condition codes and return codes have the same type and overlapping values, this one being equal
// to TWRC_FAILURE. The compiler cannot catch a mix-up; Answer takes the one kind and Failure the
// other.
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
constexpr TW_UINT16 TWCC_DENIED = 16;
constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
constexpr TW_UINT16 TWCC_PAPERJAM = 20;
constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;
constexpr TW_UINT16 TWCC_INTERLOCK = 24;
constexpr TW_UINT16 TWCC_DAMAGEDCORNER = 25;
constexpr TW_UINT16 TWCC_FOCUSERROR = 26;
constexpr TW_UINT16 TWCC_DOCTOOLIGHT = 27;
constexpr TW_UINT16 TWCC_DOCTOODARK = 28;
constexpr TW_UINT16 TWCC_NOMEDIA = 29;

// ---------------------------------------------------------------------------
// Containers (TWON_*), item types (TWTY_*), query-support bits (TWQC_*),
// memory flags (TWMF_*)
// ---------------------------------------------------------------------------
constexpr TW_UINT16 TWON_ARRAY = 3;
constexpr TW_UINT16 TWON_ENUMERATION = 4;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWON_RANGE = 6;
// Two widths of the same idea: this one fits 16-bit fields such as ConType, the next one the
// 32-bit fields inside containers.
constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;
constexpr TW_UINT32 TWON_DONTCARE32 = 0xffffffff;

// Zero is a valid type, so a container in zero-filled memory whose ItemType was never set reads as
// 8-bit integers instead of being recognisably wrong.
constexpr TW_UINT16 TWTY_INT8 = 0x0000;
constexpr TW_UINT16 TWTY_INT16 = 0x0001;
constexpr TW_UINT16 TWTY_INT32 = 0x0002;
constexpr TW_UINT16 TWTY_UINT8 = 0x0003;
constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
constexpr TW_UINT16 TWTY_BOOL = 0x0006;
constexpr TW_UINT16 TWTY_FIX32 = 0x0007;
// A TW_FRAME has 16 bytes and overruns TW_ONEVALUE's 4-byte Item, so a container for one frame
// needs 2 + 16 = 18 bytes, not sizeof(TW_ONEVALUE).
constexpr TW_UINT16 TWTY_FRAME = 0x0008;
constexpr TW_UINT16 TWTY_STR32 = 0x0009;
constexpr TW_UINT16 TWTY_STR64 = 0x000a;
constexpr TW_UINT16 TWTY_STR128 = 0x000b;
constexpr TW_UINT16 TWTY_STR255 = 0x000c;
constexpr TW_UINT16 TWTY_HANDLE = 0x000f;

// Bits to be combined into one answer: a capability that can be read but not set gives TWQC_GET |
// TWQC_GETDEFAULT | TWQC_GETCURRENT, which is 13.
constexpr TW_INT32 TWQC_GET = 0x0001;
constexpr TW_INT32 TWQC_SET = 0x0002;
constexpr TW_INT32 TWQC_GETDEFAULT = 0x0004;
constexpr TW_INT32 TWQC_GETCURRENT = 0x0008;
constexpr TW_INT32 TWQC_RESET = 0x0010;
constexpr TW_INT32 TWQC_SETCONSTRAINT = 0x0020;
constexpr TW_INT32 TWQC_CONSTRAINABLE = 0x0040;
constexpr TW_INT32 TWQC_GETHELP = 0x0100;
constexpr TW_INT32 TWQC_GETLABEL = 0x0200;
constexpr TW_INT32 TWQC_GETLABELENUM = 0x0400;

// The first three flags tell who owns the memory and the last two what TheMem is, so one of each
// is combined: an application's plain buffer is TWMF_APPOWNS | TWMF_POINTER, 0x0009.
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE = 0x0010;

// ---------------------------------------------------------------------------
// Capabilities (CAP_*, ICAP_*)
// ---------------------------------------------------------------------------
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
// CAP_ and ICAP_ values share one number space, so the 16-bit Cap identifies a capability without
// its group.
constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
constexpr TW_UINT16 CAP_CAPTION = 0x1001;
constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
constexpr TW_UINT16 CAP_REWINDPAGE = 0x100a;
constexpr TW_UINT16 CAP_INDICATORS = 0x100b;
constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100d;
constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100e;
constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100f;
constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
constexpr TW_UINT16 CAP_ENDORSER = 0x1016;
constexpr TW_UINT16 CAP_JOBCONTROL = 0x1017;
constexpr TW_UINT16 CAP_SERIALNUMBER = 0x1024;
constexpr TW_UINT16 CAP_LANGUAGE = 0x102c;
// Its items pair a group with a DAT, as SUPPORTED_DATS holds them, and so need 32 bits each.
constexpr TW_UINT16 CAP_SUPPORTEDDATS = 0x103e;

constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110c;
constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
// Resolutions travel as TW_FIX32 while ScanSettings keeps whole numbers: 100 dpi is Whole 100 with
// Frac 0.
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_MAXFRAMES = 0x111a;
constexpr TW_UINT16 ICAP_TILES = 0x111b;
constexpr TW_UINT16 ICAP_BITORDER = 0x111c;
constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;
constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;
constexpr TW_UINT16 ICAP_UNDEFINEDIMAGESIZE = 0x112d;
constexpr TW_UINT16 ICAP_MINIMUMHEIGHT = 0x1130;
constexpr TW_UINT16 ICAP_MINIMUMWIDTH = 0x1131;

// Capability values
// ICAP_COMPRESSION
constexpr TW_UINT16 TWCP_NONE = 0;
// ICAP_PIXELTYPE
constexpr TW_UINT16 TWPT_BW = 0;
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWPT_PALETTE = 3;
// ICAP_UNITS
constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
constexpr TW_UINT16 TWUN_PICAS = 2;
constexpr TW_UINT16 TWUN_POINTS = 3;
constexpr TW_UINT16 TWUN_TWIPS = 4;
// Depends on the axis's resolution, unlike the other units: 850 pixels are 8.5 inches at 100 dpi
// but 4.25 at 200.
constexpr TW_UINT16 TWUN_PIXELS = 5;
constexpr TW_UINT16 TWUN_MILLIMETERS = 6;
// ICAP_XFERMECH
constexpr TW_UINT16 TWSX_NATIVE = 0;
constexpr TW_UINT16 TWSX_FILE = 1;
constexpr TW_UINT16 TWSX_MEMORY = 2;
constexpr TW_UINT16 TWSX_MEMFILE = 4;
// ICAP_BITORDER
constexpr TW_UINT16 TWBO_LSBFIRST = 0;
constexpr TW_UINT16 TWBO_MSBFIRST = 1;
// ICAP_PLANARCHUNKY
constexpr TW_UINT16 TWPC_CHUNKY = 0;
constexpr TW_UINT16 TWPC_PLANAR = 1;
// ICAP_PIXELFLAVOR
constexpr TW_UINT16 TWPF_CHOCOLATE = 0;
// Here 0 would be the lightest value. The grey palette of PageImage::WriteDib makes level 0 black,
// which is TWPF_CHOCOLATE.
constexpr TW_UINT16 TWPF_VANILLA = 1;
// ICAP_IMAGEFILEFORMAT and TW_SETUPFILEXFER.Format
constexpr TW_UINT16 TWFF_TIFF = 0;
constexpr TW_UINT16 TWFF_PICT = 1;
constexpr TW_UINT16 TWFF_BMP = 2;
// ICAP_ORIENTATION
constexpr TW_UINT16 TWOR_ROT0 = 0;
// ICAP_SUPPORTEDSIZES
constexpr TW_UINT16 TWSS_NONE = 0;
// At about 11.69 inches A4 is taller than PAGE_HEIGHT_INCHES, so ApplyFrame would cut such a frame
// to 11.
constexpr TW_UINT16 TWSS_A4 = 1;
constexpr TW_UINT16 TWSS_USLETTER = 3;

// TW_BOOL is a plain integer and can arrive with values other than 0 and 1; comparing with
// TW_FALSE treats those as true, comparing with TW_TRUE does not.
constexpr TW_BOOL TW_TRUE = 1;
constexpr TW_BOOL TW_FALSE = 0;
