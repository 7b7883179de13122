/*
 * Answers a host's capability requests from one constant table, whose rows hold the type, the
 * answer's shape and the functions that list, read, reset and change a value. NegotiateCapability
 * finds the row, then AnswerGet builds a container from it or AnswerSet reads one and applies its
 * value. The values themselves live in the ScanSettings that the caller passes in, so the
 * functions keep no state between calls. Several answers depend on other settings, such as the bit
 * depth on the pixel type, and are therefore computed at each request.
 */
#include "Capabilities.h"

#include "Triplets.h"

namespace twain_source {
namespace {

// More than any capability offers (CAP_SUPPORTEDDATS has the most items).
const unsigned MAX_CHOICES = 32;

// The container of MSG_GET's answer.
enum class Shape { OneValue, Enumeration, Array };

// One capability. A capability with neither `store` nor `apply` is read
// only. `store` takes a value that is one of the choices (the caller
// checks); `apply` checks the value itself and answers TWRC_SUCCESS,
// TWRC_CHECKSTATUS (the value was rounded or cut to a supported one) or
// TWRC_FAILURE (TWCC_BADVALUE, nothing changed).
struct Capability {
    TW_UINT16 id;
    TW_UINT16 type;
    // Shape::Array decides the container for all three reading messages; the other shapes differ
    // only for MSG_GET.
    Shape shape;
    // The choices of a settable capability or the items of an array, and
    // their count; null for a capability with one value.
    unsigned (*choices)(const ScanSettings&, CapValue* out);
    // Null, like `preset`, in the array rows, which AnswerGet answers before it would call either.
    CapValue (*current)(const ScanSettings&);
    CapValue (*preset)(const ScanSettings&);
    void (*store)(ScanSettings&, const CapValue&);
    TW_UINT16 (*apply)(ScanSettings&, const CapValue&);
};

// The count comes from the array's type, so a list can grow without a second number to update.
// `out` must have room for N values; callers pass MAX_CHOICES.
template <unsigned N>
unsigned Listed(const TW_UINT32 (&items)[N], CapValue* out) {
    for (unsigned i = 0; i < N; ++i) out[i] = Number(items[i]);
    return N;
}

unsigned OneChoice(CapValue value, CapValue* out) {
    out[0] = value;
    return 1;
}

CapValue Dpi(unsigned dpi) { return Fix32Value(ToFix32(dpi)); }

unsigned ResolutionChoices(const ScanSettings&, CapValue* out) {
    for (unsigned i = 0; i < RESOLUTION_COUNT; ++i) out[i] = Dpi(RESOLUTIONS[i]);
    return RESOLUTION_COUNT;
}

// A resolution between the lowest and the highest one offered is rounded
// to the nearest one offered.
TW_UINT16 ApplyResolution(unsigned* dpi, const CapValue& value) {
    const double asked = FromFix32(AsFix32(value));
    const double lowest = RESOLUTIONS[0];
    const double highest = RESOLUTIONS[RESOLUTION_COUNT - 1];
    // Values outside the offered range are refused rather than pulled to its ends, and `*dpi`
    // keeps its old value.
    if (!(asked >= lowest && asked <= highest)) return TWRC_FAILURE;
    unsigned nearest = RESOLUTIONS[0];
    for (unsigned candidate : RESOLUTIONS) {
        const double distance = asked > candidate ? asked - candidate : candidate - asked;
        const double best = asked > nearest ? asked - nearest : nearest - asked;
        // The strict comparison keeps the earlier entry on a tie: if 100 and 200 were neighbours
        // in the list, 150 would become 100.
        if (distance < best) nearest = candidate;
    }
    *dpi = nearest;
    // TWRC_CHECKSTATUS tells the host that the stored value differs from the one it asked for, so
    // it should read the value back.
    return asked == nearest ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

TW_UINT16 ApplyXferCount(ScanSettings& settings, const CapValue& value) {
    // The container's number is unsigned, so -1 arrives as 0xFFFFFFFF and needs the signed cast
    // before the test. -1 asks for as many images as there are; 0 and anything below -1 are
    // refused.
    const TW_INT32 count = static_cast<TW_INT32>(value.number);
    if (count != -1 && count < 1) return TWRC_FAILURE;
    settings.xfer_count = static_cast<TW_INT16>(count);
    return TWRC_SUCCESS;
}

TW_UINT16 ApplyFrameValue(ScanSettings& settings, const CapValue& value) {
    return ApplyFrame(settings, value.frame);
}

// The size is given in the current units, so the answer changes with ICAP_UNITS. The resolution is
// passed along for units of pixels; the width takes the horizontal one and the height the vertical
// one.
CapValue PhysicalWidth(const ScanSettings& settings) {
    return Fix32Value(ToFix32(FromInches(PAGE_WIDTH_INCHES, settings.units, settings.x_dpi)));
}

CapValue PhysicalHeight(const ScanSettings& settings) {
    return Fix32Value(ToFix32(FromInches(PAGE_HEIGHT_INCHES, settings.units, settings.y_dpi)));
}

CapValue True(const ScanSettings&) { return Number(TW_TRUE); }
CapValue False(const ScanSettings&) { return Number(TW_FALSE); }
CapValue NativeDpi(const ScanSettings&) { return Dpi(NATIVE_DPI); }
// A store that changes nothing. Its presence makes Settable true, so a host may set the one value
// offered and gets success, while StoreChoice still refuses every other value.
void Keep(ScanSettings&, const CapValue&) {}

// Declared ahead because the table names this function and the function reads the table.
unsigned SupportedCaps(const ScanSettings&, CapValue* out);
unsigned SupportedDats(const ScanSettings&, CapValue* out) {
    for (unsigned i = 0; i < SUPPORTED_DAT_COUNT; ++i) out[i] = Number(SUPPORTED_DATS[i]);
    return SUPPORTED_DAT_COUNT;
}

// A capability with one value, which may be set to that value only.
#define SINGLE_CHOICE(value)                                                  \
    [](const ScanSettings&, CapValue* out) { return OneChoice(value, out); }, \
        [](const ScanSettings&) { return value; }, [](const ScanSettings&) { return value; }, Keep

// The row order is also the order in which SupportedCaps and SupportedCapability list the ids.
// SINGLE_CHOICE fills four fields, `choices` to `store`, so its rows add only `apply`. Presets
// taken from a fresh ScanSettings agree with what MSG_RESETALL restores; a new default there needs
// no change here.
const Capability CAPABILITIES[] = {
    {CAP_XFERCOUNT, TWTY_INT16, Shape::OneValue, nullptr,
     [](const ScanSettings& s) { return SignedNumber(s.xfer_count); },
     [](const ScanSettings&) { return SignedNumber(-1); }, nullptr, ApplyXferCount},
    {CAP_SUPPORTEDCAPS, TWTY_UINT16, Shape::Array, SupportedCaps, nullptr, nullptr, nullptr,
     nullptr},
    {CAP_SUPPORTEDDATS, TWTY_UINT32, Shape::Array, SupportedDats, nullptr, nullptr, nullptr,
     nullptr},
    {CAP_UICONTROLLABLE, TWTY_BOOL, Shape::OneValue, nullptr, True, True, nullptr, nullptr},
    {CAP_DEVICEONLINE, TWTY_BOOL, Shape::OneValue, nullptr, True, True, nullptr, nullptr},
    {CAP_ENABLEDSUIONLY, TWTY_BOOL, Shape::OneValue, nullptr, False, False, nullptr, nullptr},
    {CAP_INDICATORS, TWTY_BOOL, Shape::OneValue,
     [](const ScanSettings&, CapValue* out) {
         static const TW_UINT32 BOTH[] = {TW_TRUE, TW_FALSE};
         return Listed(BOTH, out);
     },
     [](const ScanSettings& s) { return Number(s.indicators); }, True,
     [](ScanSettings& s, const CapValue& v) { s.indicators = static_cast<TW_BOOL>(v.number); },
     nullptr},
    {ICAP_COMPRESSION, TWTY_UINT16, Shape::Enumeration, SINGLE_CHOICE(Number(TWCP_NONE)), nullptr},
    {ICAP_PIXELTYPE, TWTY_UINT16, Shape::Enumeration,
     [](const ScanSettings&, CapValue* out) {
         static const TW_UINT32 TYPES[] = {TWPT_RGB, TWPT_GRAY};
         return Listed(TYPES, out);
     },
     [](const ScanSettings& s) { return Number(s.pixel_type); },
     [](const ScanSettings&) { return Number(ScanSettings().pixel_type); },
     [](ScanSettings& s, const CapValue& v) { s.pixel_type = static_cast<TW_UINT16>(v.number); },
     nullptr},
    {ICAP_UNITS, TWTY_UINT16, Shape::Enumeration,
     [](const ScanSettings&, CapValue* out) {
         static const TW_UINT32 UNITS[] = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS};
         return Listed(UNITS, out);
     },
     [](const ScanSettings& s) { return Number(s.units); },
     [](const ScanSettings&) { return Number(ScanSettings().units); },
     [](ScanSettings& s, const CapValue& v) { s.units = static_cast<TW_UINT16>(v.number); },
     nullptr},
    {ICAP_XFERMECH, TWTY_UINT16, Shape::Enumeration,
     [](const ScanSettings&, CapValue* out) {
         static const TW_UINT32 MECHANISMS[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
         return Listed(MECHANISMS, out);
     },
     [](const ScanSettings& s) { return Number(s.xfer_mech); },
     [](const ScanSettings&) { return Number(ScanSettings().xfer_mech); },
     [](ScanSettings& s, const CapValue& v) { s.xfer_mech = static_cast<TW_UINT16>(v.number); },
     nullptr},
    // The depth follows the pixel type.
    {ICAP_BITDEPTH, TWTY_UINT16, Shape::Enumeration,
     [](const ScanSettings& s, CapValue* out) {
         // Only the depth in force is offered, so a host that wants another depth must set
         // ICAP_PIXELTYPE first; setting the depth does not change the pixel type.
         return OneChoice(Number(BitsOf(s.pixel_type)), out);
     },
     [](const ScanSettings& s) { return Number(BitsOf(s.pixel_type)); },
     [](const ScanSettings& s) { return Number(BitsOf(s.pixel_type)); }, Keep, nullptr},
    {ICAP_BITORDER, TWTY_UINT16, Shape::Enumeration, SINGLE_CHOICE(Number(TWBO_MSBFIRST)), nullptr},
    {ICAP_PLANARCHUNKY, TWTY_UINT16, Shape::Enumeration, SINGLE_CHOICE(Number(TWPC_CHUNKY)),
     nullptr},
    {ICAP_PIXELFLAVOR, TWTY_UINT16, Shape::Enumeration, SINGLE_CHOICE(Number(TWPF_CHOCOLATE)),
     nullptr},
    {ICAP_PHYSICALWIDTH, TWTY_FIX32, Shape::OneValue, nullptr, PhysicalWidth, PhysicalWidth,
     nullptr, nullptr},
    {ICAP_PHYSICALHEIGHT, TWTY_FIX32, Shape::OneValue, nullptr, PhysicalHeight, PhysicalHeight,
     nullptr, nullptr},
    {ICAP_XNATIVERESOLUTION, TWTY_FIX32, Shape::OneValue, nullptr, NativeDpi, NativeDpi, nullptr,
     nullptr},
    {ICAP_YNATIVERESOLUTION, TWTY_FIX32, Shape::OneValue, nullptr, NativeDpi, NativeDpi, nullptr,
     nullptr},
    {ICAP_XRESOLUTION, TWTY_FIX32, Shape::Enumeration, ResolutionChoices,
     [](const ScanSettings& s) { return Dpi(s.x_dpi); },
     [](const ScanSettings&) { return Dpi(DEFAULT_DPI); }, nullptr,
     [](ScanSettings& s, const CapValue& v) { return ApplyResolution(&s.x_dpi, v); }},
    {ICAP_YRESOLUTION, TWTY_FIX32, Shape::Enumeration, ResolutionChoices,
     [](const ScanSettings& s) { return Dpi(s.y_dpi); },
     [](const ScanSettings&) { return Dpi(DEFAULT_DPI); }, nullptr,
     [](ScanSettings& s, const CapValue& v) { return ApplyResolution(&s.y_dpi, v); }},
    {ICAP_FRAMES, TWTY_FRAME, Shape::OneValue, nullptr,
     [](const ScanSettings& s) { return FrameValue(CurrentFrame(s)); },
     [](const ScanSettings& s) { return FrameValue(WholeGlass(s)); }, nullptr, ApplyFrameValue},
    {ICAP_MAXFRAMES, TWTY_UINT16, Shape::OneValue, SINGLE_CHOICE(Number(1)), nullptr},
    {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, Shape::Enumeration, SINGLE_CHOICE(Number(TWFF_BMP)),
     nullptr},
};
const unsigned CAPABILITY_COUNT = sizeof(CAPABILITIES) / sizeof(CAPABILITIES[0]);

#undef SINGLE_CHOICE

unsigned SupportedCaps(const ScanSettings&, CapValue* out) {
    // The list includes CAP_SUPPORTEDCAPS itself. AnswerGet supplies MAX_CHOICES places, so the
    // table's 24 rows fit, but growth beyond 32 would need a larger limit.
    for (unsigned i = 0; i < CAPABILITY_COUNT; ++i) out[i] = Number(CAPABILITIES[i].id);
    return CAPABILITY_COUNT;
}

const Capability* Find(TW_UINT16 id) {
    for (const Capability& capability : CAPABILITIES)
        if (capability.id == id) return &capability;
    return nullptr;
}

// Must hold before Apply is called, since a read-only row has no function to change its value.
bool Settable(const Capability& capability) { return capability.store || capability.apply; }

TW_INT32 SupportedMessages(const Capability& capability) {
    const TW_INT32 reading = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;
    return Settable(capability) ? reading | TWQC_SET | TWQC_RESET : reading;
}

unsigned IndexOf(TW_UINT16 type, const CapValue& value, const CapValue* values, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (SameValue(type, value, values[i])) return i;
    // A value that is not among the choices is reported as the first one, which keeps the index
    // valid for the enumeration.
    return 0;
}

// Answers with a new container, or TWCC_LOWMEMORY.
Outcome Hand(TW_CAPABILITY* capability, TW_UINT16 container, TW_HANDLE handle) {
    // On failure the host's structure is left untouched, so it never receives a container type
    // without a container.
    if (!handle) return Failure(TWCC_LOWMEMORY);
    capability->ConType = container;
    capability->hContainer = handle;
    return Answer(TWRC_SUCCESS);
}

Outcome AnswerGet(const Capability& cap, const ScanSettings& settings, HandleMemory& memory,
                  TW_UINT16 message, TW_CAPABILITY* capability) {
    CapValue values[MAX_CHOICES];
    // Arrays come first and ignore the message: they have no current or default item, so
    // MSG_GETCURRENT and MSG_GETDEFAULT return the whole list too.
    if (cap.shape == Shape::Array) {
        const unsigned count = cap.choices(settings, values);
        return Hand(capability, TWON_ARRAY, BuildArray(memory, cap.type, values, count));
    }
    // Only MSG_GET returns the choices. CAP_INDICATORS has choices but the shape OneValue, so it
    // falls through to its current value.
    if (message == MSG_GET && cap.shape == Shape::Enumeration) {
        const unsigned count = cap.choices(settings, values);
        const unsigned current = IndexOf(cap.type, cap.current(settings), values, count);
        const unsigned preset = IndexOf(cap.type, cap.preset(settings), values, count);
        return Hand(capability, TWON_ENUMERATION,
                    BuildEnumeration(memory, cap.type, values, count, current, preset));
    }
    const CapValue value = message == MSG_GETDEFAULT ? cap.preset(settings) : cap.current(settings);
    return Hand(capability, TWON_ONEVALUE, BuildOneValue(memory, cap.type, value));
}

TW_UINT16 StoreChoice(const Capability& cap, ScanSettings& settings, const CapValue& value) {
    CapValue values[MAX_CHOICES];
    // The choices are computed from the settings as they are now, so the same value can be
    // accepted or refused depending on earlier settings.
    const unsigned count = cap.choices(settings, values);
    for (unsigned i = 0; i < count; ++i) {
        if (SameValue(cap.type, value, values[i])) {
            cap.store(settings, value);
            return TWRC_SUCCESS;
        }
    }
    return TWRC_FAILURE;
}

TW_UINT16 Apply(const Capability& cap, ScanSettings& settings, const CapValue& value) {
    // `apply` takes precedence and does its own checking. Without it the row needs both `choices`
    // and `store`, which StoreChoice calls without a test.
    return cap.apply ? cap.apply(settings, value) : StoreChoice(cap, settings, value);
}

Outcome AnswerSet(const Capability& cap, ScanSettings& settings, HandleMemory& memory,
                  const TW_CAPABILITY& capability) {
    // Checked before the container is read, so a read-only capability gives TWCC_CAPBADOPERATION
    // whatever the container holds.
    if (!Settable(cap)) return Failure(TWCC_CAPBADOPERATION);
    CapValue value = {};
    const TW_UINT16 condition = ReadSetValue(memory, capability, cap.type, &value);
    if (condition != TWCC_SUCCESS) return Failure(condition);
    const TW_UINT16 result = Apply(cap, settings, value);
    // TWRC_CHECKSTATUS passes through to the host as an answer; only TWRC_FAILURE becomes a
    // condition code.
    return result == TWRC_FAILURE ? Failure(TWCC_BADVALUE) : Answer(result);
}

}  // namespace

unsigned SupportedCapabilityCount() { return CAPABILITY_COUNT; }

// The index must be below SupportedCapabilityCount(); it is not checked here.
TW_UINT16 SupportedCapability(unsigned index) { return CAPABILITIES[index].id; }

// Judges the message alone: MSG_SET counts even when the capability turns out to be read only or
// the value is refused.
bool ChangesCapability(TW_UINT16 message) {
    return message == MSG_SET || message == MSG_RESET || message == MSG_RESETALL;
}

Outcome NegotiateCapability(ScanSettings& settings, HandleMemory& memory, TW_UINT16 message,
                            TW_CAPABILITY* capability) {
    // Handled before the lookup because it concerns no single capability: `Cap` is not read and no
    // container is returned. Every field of the settings goes back to its default, including any
    // that no row exposes.
    if (message == MSG_RESETALL) {
        settings = ScanSettings();
        return Answer(TWRC_SUCCESS);
    }
    const Capability* cap = Find(capability->Cap);
    if (!cap) return Failure(TWCC_CAPUNSUPPORTED);
    switch (message) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: return AnswerGet(*cap, settings, memory, message, capability);
    case MSG_SET: return AnswerSet(*cap, settings, memory, *capability);
    case MSG_RESET:
        if (!Settable(*cap)) return Failure(TWCC_CAPBADOPERATION);
        // The preset is computed from the current settings, so resetting ICAP_FRAMES gives the
        // whole glass as WholeGlass sees it under the units and resolution now set. It takes the
        // same path as a value from the host.
        Apply(*cap, settings, cap->preset(settings));
        // Answered after the change, so the container shows the value now in force, in the same
        // form as for MSG_GET.
        return AnswerGet(*cap, settings, memory, MSG_GET, capability);
    case MSG_QUERYSUPPORT:
        // The answer is a set of TWQC_ bits, so its type is TWTY_INT32 whatever the type of the
        // capability.
        return Hand(capability, TWON_ONEVALUE,
                    BuildOneValue(memory, TWTY_INT32,
                                  Number(static_cast<TW_UINT32>(SupportedMessages(*cap)))));
    default: return Failure(TWCC_BADPROTOCOL);
    }
}

}  // namespace twain_source
