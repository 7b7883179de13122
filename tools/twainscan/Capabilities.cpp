/*
 * Carries out one capability step on an open TWAIN source and prints the result as a line of text.
 * RunCapabilityStep resolves the capability's name, then asks for a container, lists all supported
 * capabilities or sets a value. Answers come back in a Container, which owns the handle, and
 * ContainerText checks the sizes in it before it turns the items into text. Setting goes the other
 * way: the source is first asked for the item type it uses, the text is parsed into that type, and
 * SetOneValue sends it in a container of its own.
 */
#include "Capabilities.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "TwainNames.h"

namespace twainscan {
namespace {

// The bytes of one item of `item_type`; 0 for a type the tool does not read.
size_t ItemSize(TW_UINT16 item_type) {
    // The 0 is a guard for the rest of the code: ContainerText and SetOneValue stop at it, so
    // ListContainerText never divides by 0 and the default case of ItemText receives just the
    // string types.
    switch (item_type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR64: return sizeof(TW_STR64);
    case TWTY_STR128: return sizeof(TW_STR128);
    case TWTY_STR255: return sizeof(TW_STR255);
    case TWTY_HANDLE: return sizeof(TW_HANDLE);
    default: return 0;
    }
}

std::string FixText(const unsigned char* at) {
    TW_FIX32 fix;
    // Copied rather than read through a cast pointer, because an item in a container need not be
    // aligned for its type.
    memcpy(&fix, at, sizeof fix);
    // Whole is signed and Frac always adds upwards: -1.5 is held as Whole -2 and Frac 32768, and
    // -2 + 0.5 gives it back.
    const double value = fix.Whole + fix.Frac / 65536.0;
    char text[32];
    // Five significant digits: 8.5 prints as "8.5", 1234.567 as "1234.6".
    snprintf(text, sizeof text, "%.5g", value);
    return text;
}

// One item at `at` as text: a number, a fix32 as a decimal, a frame as
// L,T,R,B, a string in quotes.
std::string ItemText(TW_UINT16 item_type, const unsigned char* at) {
    char text[300];
    switch (item_type) {
    case TWTY_INT8: return std::to_string(*reinterpret_cast<const TW_INT8*>(at));
    case TWTY_UINT8: return std::to_string(*at);
    case TWTY_INT16: {
        TW_INT16 value;
        memcpy(&value, at, sizeof value);
        return std::to_string(value);
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
        TW_UINT16 value;
        memcpy(&value, at, sizeof value);
        return std::to_string(value);
    }
    case TWTY_INT32: {
        TW_INT32 value;
        memcpy(&value, at, sizeof value);
        return std::to_string(value);
    }
    case TWTY_UINT32: {
        TW_UINT32 value;
        memcpy(&value, at, sizeof value);
        return std::to_string(value);
    }
    case TWTY_FIX32: return FixText(at);
    case TWTY_FRAME:
        // A frame is four fix32 values of 4 bytes each, one after the other.
        return FixText(at) + "," + FixText(at + 4) + "," + FixText(at + 8) + "," + FixText(at + 12);
    case TWTY_HANDLE: {
        void* value;
        memcpy(&value, at, sizeof value);
        snprintf(text, sizeof text, "%p", value);
        return text;
    }
    default: {
        const size_t size = ItemSize(item_type);
        // The search stops at the item's size, so a string that fills its field without a
        // terminating zero is cut there and the next item is not read.
        const void* end = memchr(at, '\0', size);
        const size_t length = end ? static_cast<const unsigned char*>(end) - at : size;
        return "\"" + std::string(reinterpret_cast<const char*>(at), length) + "\"";
    }
    }
}

// "values=A,B,..." of `count` items that begin at `items`.
std::string ListText(TW_UINT16 item_type, const unsigned char* items, size_t count) {
    // The caller has checked that `count` items fit in the container. A count of 0 gives a bare
    // "values=".
    std::string text = "values=";
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += ItemText(item_type, items + i * ItemSize(item_type));
    }
    return text;
}

// A range's fields are 32-bit values, which a fix32 or a smaller type fills.
std::string RangeItem(TW_UINT16 item_type, TW_UINT32 field) {
    // The low bytes come first in memory, so a smaller type is read from the front: the field
    // 0x0000FFFF gives FF FF, which is -1 as TWTY_INT16 and 65535 as TWTY_UINT16. The item may
    // have at most 4 bytes, which ContainerText ensures.
    unsigned char bytes[4];
    memcpy(bytes, &field, sizeof bytes);
    return ItemText(item_type, bytes);
}

// The container's fixed head and its items must lie within `size` bytes.
std::string ListContainerText(const TW_CAPABILITY& capability, const void* container, size_t size,
                              TW_UINT16 item_type, size_t item_size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(container);
    const std::string head = ContainerName(capability.ConType) + " " + ItemTypeName(item_type);
    if (capability.ConType == TWON_ENUMERATION) {
        TW_ENUMERATION enumeration;
        // Measured up to ItemList and not with sizeof, which would count the placeholder item that
        // the structure declares.
        if (size < offsetof(TW_ENUMERATION, ItemList)) return "malformed " + head;
        memcpy(&enumeration, bytes, offsetof(TW_ENUMERATION, ItemList));
        const size_t count = enumeration.NumItems;
        // The room is divided by the item size, since multiplying an untested count could
        // overflow. With 10 bytes after the head and 2-byte items, 5 items pass and 6 are
        // malformed. The index tests also make an empty enumeration malformed, because no index is
        // below 0.
        if (count > (size - offsetof(TW_ENUMERATION, ItemList)) / item_size ||
            enumeration.CurrentIndex >= count || enumeration.DefaultIndex >= count)
            return "malformed " + head;
        const unsigned char* items = bytes + offsetof(TW_ENUMERATION, ItemList);
        return head +
               " current=" + ItemText(item_type, items + enumeration.CurrentIndex * item_size) +
               " default=" + ItemText(item_type, items + enumeration.DefaultIndex * item_size) +
               " " + ListText(item_type, items, count);
    }
    // Just TWON_ARRAY gets here. An array has no current or default item, so it may be empty.
    TW_ARRAY array;
    if (size < offsetof(TW_ARRAY, ItemList)) return "malformed " + head;
    memcpy(&array, bytes, offsetof(TW_ARRAY, ItemList));
    if (array.NumItems > (size - offsetof(TW_ARRAY, ItemList)) / item_size)
        return "malformed " + head;
    return head + " " + ListText(item_type, bytes + offsetof(TW_ARRAY, ItemList), array.NumItems);
}

// What MSG_GET, MSG_RESET and the others return: a container in a handle
// the application frees.
class Container {
public:
    Container(DataSource& source, TW_UINT16 cap) : dsm(source.Manager()) {
        memset(&capability, 0, sizeof capability);
        capability.Cap = cap;
        // Leaves the choice of the container to the source, which puts its own type here when it
        // answers.
        capability.ConType = TWON_DONTCARE16;
    }
    ~Container() { dsm.Free(capability.hContainer); }
    // Two copies would both free the same handle.
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // To be called once per Container: a second answer would overwrite the first handle, which
    // would then not be freed.
    TW_UINT16 Ask(DataSource& source, TW_UINT16 msg) {
        return source.Call(DG_CONTROL, DAT_CAPABILITY, msg, &capability);
    }
    std::string Text() {
        if (!capability.hContainer) return "no container";
        // The pointer holds only while the handle is locked, so the whole text is built before the
        // unlock.
        const void* bytes = dsm.Lock(capability.hContainer);
        const std::string text =
            bytes ? ContainerText(capability, bytes, dsm.Size(capability.hContainer))
                  : "no container";
        dsm.Unlock(capability.hContainer);
        return text;
    }
    // The ItemType of the container, or TWON_DONTCARE16.
    TW_UINT16 ItemType() {
        if (!capability.hContainer) return TWON_DONTCARE16;
        const void* bytes = dsm.Lock(capability.hContainer);
        TW_UINT16 item_type = TWON_DONTCARE16;
        // All four container structures begin with the item type, so it can be read without
        // looking at ConType.
        if (bytes) memcpy(&item_type, bytes, sizeof item_type);
        dsm.Unlock(capability.hContainer);
        return item_type;
    }
    TW_INT32 OneInt32() {
        TW_ONEVALUE value;
        // Without a container the value stays zero, and 0 is returned.
        memset(&value, 0, sizeof value);
        const void* bytes = capability.hContainer ? dsm.Lock(capability.hContainer) : nullptr;
        if (bytes) memcpy(&value, bytes, sizeof value);
        if (bytes) dsm.Unlock(capability.hContainer);
        return static_cast<TW_INT32>(value.Item);
    }
    // The items of an array of TWTY_UINT16 (CAP_SUPPORTEDCAPS).
    std::vector<TW_UINT16> Uint16Array() {
        std::vector<TW_UINT16> items;
        if (capability.ConType != TWON_ARRAY || !capability.hContainer) return items;
        const unsigned char* bytes =
            static_cast<const unsigned char*>(dsm.Lock(capability.hContainer));
        if (!bytes) return items;
        TW_ARRAY array;
        memcpy(&array, bytes, offsetof(TW_ARRAY, ItemList));
        const size_t room = (dsm.Size(capability.hContainer) - offsetof(TW_ARRAY, ItemList)) / 2;
        // The items are copied as 2-byte values, so an array of another item type gives an empty
        // list.
        if (array.ItemType == TWTY_UINT16 && array.NumItems <= room) {
            items.resize(array.NumItems);
            memcpy(items.data(), bytes + offsetof(TW_ARRAY, ItemList), items.size() * 2);
        }
        dsm.Unlock(capability.hContainer);
        return items;
    }

private:
    DataSourceManager& dsm;
    TW_CAPABILITY capability;
};

// "<op> <cap>: <rc>[ <cc>]" and, on success, what follows.
void PrintResult(const std::string& what, DataSource& source, TW_UINT16 rc,
                 const std::string& rest) {
    std::string line = what + ": " + ReturnCodeName(rc);
    // The condition code belongs to the latest operation, so no other operation may come between
    // the one that gave `rc` and this line.
    if (rc == TWRC_FAILURE || rc == TWRC_CHECKSTATUS)
        line += " " + ConditionCodeName(source.Manager().LastCondition());
    // TWRC_CHECKSTATUS still prints `rest`: the source did answer.
    if (rc != TWRC_FAILURE && !rest.empty()) line += " " + rest;
    printf("%s\n", line.c_str());
}

// TWRC_CHECKSTATUS counts as success because the operation was carried out, though the source may
// have adjusted the value.
bool Succeeded(TW_UINT16 rc) { return rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS; }

// MSG_GET, MSG_RESET (and the other messages that answer a container).
bool AskAndPrint(DataSource& source, TW_UINT16 cap, TW_UINT16 msg, const char* op) {
    // `msg` decides what is asked; `op` is just the word printed for it.
    Container container(source, cap);
    const TW_UINT16 rc = container.Ask(source, msg);
    PrintResult(std::string(op) + " " + CapabilityName(cap), source, rc,
                Succeeded(rc) ? container.Text() : "");
    return Succeeded(rc);
}

bool QueryAndPrint(DataSource& source, TW_UINT16 cap) {
    // The answer to MSG_QUERYSUPPORT is a one-value container whose number is a set of bits, one
    // for each supported operation.
    Container container(source, cap);
    const TW_UINT16 rc = container.Ask(source, MSG_QUERYSUPPORT);
    PrintResult("query " + CapabilityName(cap), source, rc,
                Succeeded(rc) ? "support=" + SupportNames(container.OneInt32()) : "");
    return Succeeded(rc);
}

bool ListAll(DataSource& source) {
    Container supported(source, CAP_SUPPORTEDCAPS);
    if (supported.Ask(source, MSG_GET) != TWRC_SUCCESS) return false;
    bool all = true;
    for (TW_UINT16 cap : supported.Uint16Array()) {
        // The call stands before `&& all`: the other way round, the first failure would skip every
        // later capability.
        all = QueryAndPrint(source, cap) && all;
        all = AskAndPrint(source, cap, MSG_GET, "get") && all;
    }
    return all;
}

// Reads one number and sets `end` behind it, leaving the caller to judge what follows: a single
// fix32 wants the end of the text, a frame a comma between its sides.
bool ParseFix(const char* text, TW_FIX32* fix, const char** end) {
    char* stop = nullptr;
    const double value = strtod(text, &stop);
    // `stop` has not moved when there is no number. The bounds are those of the signed 16-bit
    // Whole.
    if (stop == text || value < -32768.0 || value >= 32768.0) return false;
    // The cast cuts towards zero, so half a unit is added away from zero to round. 8.27 * 65536 is
    // 541982.72, which becomes 541983: Whole 8 and Frac 17695.
    const long scaled = static_cast<long>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    // The shift rounds down, as FixText expects: -1.5 is scaled to -98304, which splits into Whole
    // -2 and Frac 32768.
    fix->Whole = static_cast<TW_INT16>(scaled >> 16);
    fix->Frac = static_cast<TW_UINT16>(scaled & 0xffff);
    *end = stop;
    return true;
}

bool ParseInteger(const std::string& text, long long minimum, long long maximum, long long* value) {
    // strtoll would read an empty text as 0 and stop at its end, which would pass for a valid
    // number.
    if (text.empty()) return false;
    char* stop = nullptr;
    // Base 0 lets the prefix decide: "16" and "0x10" are both 16, and "010" is 8. A number too
    // large for long long comes back as its limit, which lies outside the ranges asked for here.
    const long long parsed = strtoll(text.c_str(), &stop, 0);
    if (*stop != '\0' || parsed < minimum || parsed > maximum) return false;
    *value = parsed;
    return true;
}

// `text` as one item of `item_type` into `item` (room for the largest).
bool ParseItem(TW_UINT16 item_type, const std::string& text, unsigned char* item) {
    long long number = 0;
    const char* end = nullptr;
    switch (item_type) {
    case TWTY_INT8:
        // The comma expression stores the byte and yields true, but runs only when the text was
        // parsed: -1 is stored as 255, the same bits.
        return ParseInteger(text, -128, 127, &number) &&
               (*item = static_cast<unsigned char>(number), true);
    case TWTY_UINT8:
        return ParseInteger(text, 0, 255, &number) &&
               (*item = static_cast<unsigned char>(number), true);
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
    case TWTY_INT32:
    case TWTY_UINT32: {
        const bool is_signed = item_type == TWTY_INT16 || item_type == TWTY_INT32;
        const bool wide = item_type == TWTY_INT32 || item_type == TWTY_UINT32;
        const long long maximum =
            wide ? (is_signed ? 0x7fffffffLL : 0xffffffffLL) : (is_signed ? 0x7fffLL : 0xffffLL);
        // One further down than the maximum is up: -32767 - 1 is -32768 for TWTY_INT16.
        const long long minimum = is_signed ? -maximum - 1 : 0;
        if (!ParseInteger(text, minimum, maximum, &number)) return false;
        // Keeps the two's complement bits, whose low half comes first in memory: -2 becomes
        // 0xFFFFFFFE, and its first two bytes, FE FF, are -2 as TWTY_INT16.
        const TW_UINT32 bits = static_cast<TW_UINT32>(number);
        memcpy(item, &bits, wide ? 4 : 2);
        return true;
    }
    case TWTY_FIX32: {
        TW_FIX32 fix;
        if (!ParseFix(text.c_str(), &fix, &end) || *end != '\0') return false;
        memcpy(item, &fix, sizeof fix);
        return true;
    }
    case TWTY_FRAME: {
        TW_FIX32 sides[4];
        const char* at = text.c_str();
        for (int i = 0; i < 4; ++i) {
            // A comma must follow the first three sides and the end of the text the fourth:
            // "0,0,8.5,11" passes, while "0,0,8.5" fails at its third side.
            if (!ParseFix(at, &sides[i], &end) || *end != (i < 3 ? ',' : '\0')) return false;
            at = end + 1;
        }
        memcpy(item, sides, sizeof sides);
        return true;
    }
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
        // An equal length is refused too, since the terminating zero needs a byte.
        if (text.size() >= ItemSize(item_type)) return false;
        // SetOneValue copies the item at its full size, so the bytes behind the text are cleared
        // instead of sending what the buffer held.
        memset(item, 0, ItemSize(item_type));
        memcpy(item, text.data(), text.size());
        return true;
    // A handle can be printed but not set from text.
    default: return false;
    }
}

}  // namespace

std::string ContainerText(const TW_CAPABILITY& capability, const void* container, size_t size) {
    // Stays so when the container is too short to hold a type; ItemSize then gives 0 and the
    // container is malformed.
    TW_UINT16 item_type = TWON_DONTCARE16;
    if (size >= sizeof item_type) memcpy(&item_type, container, sizeof item_type);
    const size_t item_size = ItemSize(item_type);
    const std::string head = ContainerName(capability.ConType) + " " + ItemTypeName(item_type);
    if (item_size == 0) return "malformed " + head;
    const unsigned char* bytes = static_cast<const unsigned char*>(container);
    switch (capability.ConType) {
    case TWON_ONEVALUE:
        // Counts the item's real size, not that of the 4-byte Item field: a TWTY_UINT16 needs 2
        // bytes there, a string many more.
        if (size < offsetof(TW_ONEVALUE, Item) + item_size) return "malformed " + head;
        return head + " current=" + ItemText(item_type, bytes + offsetof(TW_ONEVALUE, Item));
    case TWON_RANGE: {
        TW_RANGE range;
        // Each field of a range has 4 bytes, so a frame or a string cannot be in one.
        if (size < sizeof range || item_size > 4) return "malformed " + head;
        memcpy(&range, bytes, sizeof range);
        return head + " current=" + RangeItem(item_type, range.CurrentValue) +
               " default=" + RangeItem(item_type, range.DefaultValue) +
               " min=" + RangeItem(item_type, range.MinValue) +
               " max=" + RangeItem(item_type, range.MaxValue) +
               " step=" + RangeItem(item_type, range.StepSize);
    }
    case TWON_ENUMERATION:
    case TWON_ARRAY: return ListContainerText(capability, container, size, item_type, item_size);
    default: return "malformed " + head;
    }
}

bool SetOneValue(DataSource& source, TW_UINT16 cap, TW_UINT16 item_type, const std::string& value) {
    // TW_STR255 is the largest of the types that ItemSize knows.
    unsigned char item[sizeof(TW_STR255)];
    const size_t item_size = ItemSize(item_type);
    const std::string what = "set " + CapabilityName(cap) + "=" + value;
    // The value is parsed before anything is allocated, so a bad one never reaches the source.
    if (item_size == 0 || !ParseItem(item_type, value, item)) {
        PrintError("%s: '%s' is not a value of %s", what.c_str(), value.c_str(),
                   ItemTypeName(item_type).c_str());
        return false;
    }
    DataSourceManager& dsm = source.Manager();
    TW_CAPABILITY capability;
    memset(&capability, 0, sizeof capability);
    capability.Cap = cap;
    capability.ConType = TWON_ONEVALUE;
    // A one-value container's item begins at Item and may be larger than it.
    capability.hContainer = dsm.Allocate(
        static_cast<TW_UINT32>(offsetof(TW_ONEVALUE, Item) + (item_size > 4 ? item_size : 4)));
    unsigned char* bytes = static_cast<unsigned char*>(dsm.Lock(capability.hContainer));
    if (!bytes) {
        dsm.Free(capability.hContainer);
        PrintError("%s: no memory for the container", what.c_str());
        return false;
    }
    memcpy(bytes, &item_type, sizeof item_type);
    memcpy(bytes + offsetof(TW_ONEVALUE, Item), item, item_size);
    // The source receives the handle, not this pointer, so the lock is given up before the call.
    dsm.Unlock(capability.hContainer);
    const TW_UINT16 rc = source.Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    // With MSG_SET the container remains the application's, so it is freed whatever the source
    // returned.
    dsm.Free(capability.hContainer);
    PrintResult(what, source, rc, "");
    return Succeeded(rc);
}

bool RunCapabilityStep(DataSource& source, const CapabilityStep& step) {
    // Comes before the name is parsed, since listing is not about one capability.
    if (step.kind == CapabilityStep::Kind::ListAll) return ListAll(source);
    TW_UINT16 cap = 0;
    if (!ParseCapability(step.name, &cap)) {
        PrintError("'%s' is no capability: give a name such as ICAP_PIXELTYPE or a number",
                   step.name.c_str());
        return false;
    }
    switch (step.kind) {
    case CapabilityStep::Kind::Get: return AskAndPrint(source, cap, MSG_GET, "get");
    case CapabilityStep::Kind::Reset: return AskAndPrint(source, cap, MSG_RESET, "reset");
    default: {
        // The value is sent in the item type the source uses for it.
        Container current(source, cap);
        // Asked without printing. The kind of container does not matter, since ItemType reads the
        // same place in each; if none came, the type is TWON_DONTCARE16, and SetOneValue refuses
        // the value.
        if (!Succeeded(current.Ask(source, MSG_GETCURRENT))) return false;
        return SetOneValue(source, cap, current.ItemType(), step.value);
    }
    }
}

}  // namespace twainscan
