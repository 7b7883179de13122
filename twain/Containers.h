#ifndef TWAIN_CONTAINERS_H
#define TWAIN_CONTAINERS_H

// Capability containers in handles: building the ones the source answers
// with, reading the value out of the one an application sets.
#include "HandleMemory.h"
#include "TwainDefinitions.h"

namespace twain_source {

// One item of a container. Numbers of every width are kept in `number`
// (TWTY_INT16 sign-extended, TWTY_FIX32 as its bytes); TWTY_FRAME in `frame`.
struct CapValue {
    TW_UINT32 number;
    TW_FRAME frame;
};

CapValue Number(TW_UINT32 number);
CapValue SignedNumber(TW_INT16 number);
CapValue Fix32Value(TW_FIX32 fix32);
CapValue FrameValue(const TW_FRAME& frame);
TW_FIX32 AsFix32(const CapValue& value);
bool SameValue(TW_UINT16 type, const CapValue& a, const CapValue& b);

// Each returns a new handle from `memory`, or null when it cannot allocate.
TW_HANDLE BuildOneValue(HandleMemory& memory, TW_UINT16 type, const CapValue& value);
TW_HANDLE BuildEnumeration(HandleMemory& memory, TW_UINT16 type, const CapValue* values,
                           TW_UINT32 count, TW_UINT32 current, TW_UINT32 preset);
TW_HANDLE BuildArray(HandleMemory& memory, TW_UINT16 type, const CapValue* values, TW_UINT32 count);

// The value that an application sets: the item of a TWON_ONEVALUE, or the
// current item of a TWON_ENUMERATION. TWCC_SUCCESS, or TWCC_BADVALUE for a
// missing or unreadable handle, another container, another item type or a
// current index outside the list.
TW_UINT16 ReadSetValue(HandleMemory& memory, const TW_CAPABILITY& capability, TW_UINT16 type,
                       CapValue* value);

}  // namespace twain_source

#endif
