/*
 * Moves capability values between CapValue and the bytes of TWAIN containers held in handles. The
 * three Build functions work out the size of their items and go through NewContainer, which
 * allocates, zeroes and types the block before a callback fills in the rest. ReadSetValue goes the
 * other way and measures the handle before it reads a header or an item. Fields and items are
 * copied with memcpy, so their offsets need no alignment.
 */
#include "Containers.h"

#include <string.h>

namespace twain_source {
namespace {

// TW_ONEVALUE's item is at least a TW_UINT32; the list containers hold
// items of their own size.
const TW_UINT32 ONEVALUE_ITEM_SIZE = sizeof(TW_UINT32);
const TW_UINT32 ONEVALUE_HEADER = offsetof(TW_ONEVALUE, Item);
const TW_UINT32 ENUMERATION_HEADER = offsetof(TW_ENUMERATION, ItemList);
const TW_UINT32 ARRAY_HEADER = offsetof(TW_ARRAY, ItemList);
// No capability has this many choices; a larger index is a broken container
// (and would overflow the offset).
const TW_UINT32 MAX_ENUMERATION_INDEX = 0xFFFF;

// The default covers the 4-byte types, TWTY_FIX32 among them. A type of another width needs its
// own case, because this size is also the stride of lists and the bound ReadSetValue checks.
TW_UINT32 ItemSize(TW_UINT16 type) {
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    default: return 4;
    }
}

// Copies the low `size` bytes of `number`, which relies on little-endian order: 300 (0x012C) as a
// 2-byte item becomes 2C 01. A frame ignores `size`.
void PutItem(unsigned char* at, TW_UINT16 type, const CapValue& value, TW_UINT32 size) {
    if (type == TWTY_FRAME) {
        memcpy(at, &value.frame, sizeof(value.frame));
    } else {
        memcpy(at, &value.number, size);
    }
}

CapValue GetItem(const unsigned char* at, TW_UINT16 type) {
    // Starting from zero leaves the upper bytes of `number` clear when a 1- or 2-byte item is
    // copied into it.
    CapValue value = {};
    if (type == TWTY_FRAME) {
        memcpy(&value.frame, at, sizeof(value.frame));
    } else if (type == TWTY_INT16) {
        TW_INT16 item = 0;
        memcpy(&item, at, sizeof(item));
        value = SignedNumber(item);
    } else {
        memcpy(&value.number, at, ItemSize(type));
    }
    return value;
}

// A new container of `header + count` items whose first field is the item
// type; `fill` writes the rest of it.
template <typename Fill>
TW_HANDLE NewContainer(HandleMemory& memory, TW_UINT32 header, TW_UINT32 items_size, TW_UINT16 type,
                       Fill fill) {
    TW_HANDLE handle = memory.Allocate(header + items_size);
    if (!handle) return nullptr;
    {
        // The inner block ends the life of `locked` before the handle is returned.
        LockedHandle locked(memory, handle);
        unsigned char* bytes = locked.Bytes();
        if (!bytes) {
            memory.Free(handle);
            return nullptr;
        }
        memset(bytes, 0, header + items_size);
        memcpy(bytes, &type, sizeof(type));
        fill(bytes);
    }
    return handle;
}

void PutItems(unsigned char* at, TW_UINT16 type, const CapValue* values, TW_UINT32 count) {
    const TW_UINT32 size = ItemSize(type);
    for (TW_UINT32 i = 0; i < count; ++i)
        PutItem(at + static_cast<size_t>(i) * size, type, values[i], size);
}

}  // namespace

CapValue Number(TW_UINT32 number) {
    CapValue value = {};
    value.number = number;
    return value;
}

// The step through TW_INT32 extends the sign: -1 becomes 0xFFFFFFFF, not 0x0000FFFF.
CapValue SignedNumber(TW_INT16 number) {
    return Number(static_cast<TW_UINT32>(static_cast<TW_INT32>(number)));
}

CapValue Fix32Value(TW_FIX32 fix32) {
    CapValue value = {};
    memcpy(&value.number, &fix32, sizeof(fix32));
    return value;
}

CapValue FrameValue(const TW_FRAME& frame) {
    CapValue value = {};
    value.frame = frame;
    return value;
}

TW_FIX32 AsFix32(const CapValue& value) {
    TW_FIX32 fix;
    memcpy(&fix, &value.number, sizeof(fix));
    return fix;
}

bool SameValue(TW_UINT16 type, const CapValue& a, const CapValue& b) {
    if (type == TWTY_FRAME) return memcmp(&a.frame, &b.frame, sizeof(a.frame)) == 0;
    // Only the bytes the type uses are compared, so for TWTY_INT16 it does not matter whether
    // `number` was sign-extended.
    const TW_UINT32 size = ItemSize(type);
    return memcmp(&a.number, &b.number, size) == 0;
}

TW_HANDLE BuildOneValue(HandleMemory& memory, TW_UINT16 type, const CapValue& value) {
    // A narrow number still fills the whole 4-byte item, so a TWTY_INT16 of -1 is written as FF FF
    // FF FF.
    const TW_UINT32 size = type == TWTY_FRAME ? ItemSize(type) : ONEVALUE_ITEM_SIZE;
    return NewContainer(memory, ONEVALUE_HEADER, size, type, [&](unsigned char* bytes) {
        PutItem(bytes + ONEVALUE_HEADER, type, value, size);
    });
}

TW_HANDLE BuildEnumeration(HandleMemory& memory, TW_UINT16 type, const CapValue* values,
                           TW_UINT32 count, TW_UINT32 current, TW_UINT32 preset) {
    return NewContainer(
        memory, ENUMERATION_HEADER, ItemSize(type) * count, type, [&](unsigned char* bytes) {
            // The order must be that of NumItems, CurrentIndex and DefaultIndex, which are written
            // in one copy. `current` and `preset` are positions in `values`, not values.
            const TW_UINT32 fields[3] = {count, current, preset};
            memcpy(bytes + offsetof(TW_ENUMERATION, NumItems), fields, sizeof(fields));
            PutItems(bytes + ENUMERATION_HEADER, type, values, count);
        });
}

TW_HANDLE BuildArray(HandleMemory& memory, TW_UINT16 type, const CapValue* values,
                     TW_UINT32 count) {
    return NewContainer(memory, ARRAY_HEADER, ItemSize(type) * count, type,
                        [&](unsigned char* bytes) {
                            memcpy(bytes + offsetof(TW_ARRAY, NumItems), &count, sizeof(count));
                            PutItems(bytes + ARRAY_HEADER, type, values, count);
                        });
}

TW_UINT16 ReadSetValue(HandleMemory& memory, const TW_CAPABILITY& capability, TW_UINT16 type,
                       CapValue* value) {
    if (capability.ConType != TWON_ONEVALUE && capability.ConType != TWON_ENUMERATION)
        return TWCC_BADVALUE;
    LockedHandle locked(memory, capability.hContainer);
    const unsigned char* bytes = locked.Bytes();
    // The fields before the first item, at least, must be there.
    const TW_UINT32 header =
        capability.ConType == TWON_ONEVALUE ? ONEVALUE_HEADER : ENUMERATION_HEADER;
    if (!bytes || !locked.Holds(header)) return TWCC_BADVALUE;
    TW_UINT16 item_type = 0;
    memcpy(&item_type, bytes, sizeof(item_type));
    if (item_type != type) return TWCC_BADVALUE;
    TW_UINT32 offset = ONEVALUE_HEADER;
    if (capability.ConType == TWON_ENUMERATION) {
        TW_UINT32 fields[2] = {};  // NumItems, CurrentIndex
        memcpy(fields, bytes + offsetof(TW_ENUMERATION, NumItems), sizeof(fields));
        // An empty list fails here too, since index 0 is not below count 0. With the index at most
        // 0xFFFF, even 16-byte frames give an offset near 1 MB, far from overflowing 32 bits.
        if (fields[1] >= fields[0] || fields[1] > MAX_ENUMERATION_INDEX) return TWCC_BADVALUE;
        offset = ENUMERATION_HEADER + fields[1] * ItemSize(type);
    }
    // NumItems is only the application's claim, so the chosen item itself must lie inside the
    // handle. A TWON_ONEVALUE passes with just the bytes its type needs.
    if (!locked.Holds(offset + ItemSize(type))) return TWCC_BADVALUE;
    *value = GetItem(bytes + offset, type);
    return TWCC_SUCCESS;
}

}  // namespace twain_source
