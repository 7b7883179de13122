#ifndef TWAIN_CAPABILITIES_H
#define TWAIN_CAPABILITIES_H

// DAT_CAPABILITY: every capability the source supports, with its item type,
// its choices, its current and default values and how it is set, over the
// negotiated ScanSettings. The caller checks the state: the messages that
// change a value are for state 4 only.
#include "Containers.h"
#include "HandleMemory.h"
#include "Outcome.h"
#include "ScanSettings.h"

namespace twain_source {

// The capabilities, in the order CAP_SUPPORTEDCAPS lists them.
unsigned SupportedCapabilityCount();
TW_UINT16 SupportedCapability(unsigned index);

// One message of DAT_CAPABILITY on `capability` (not null): MSG_GET,
// MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET, MSG_RESETALL or
// MSG_QUERYSUPPORT. The containers the source answers with are new handles
// of `memory`, which the application frees.
Outcome NegotiateCapability(ScanSettings& settings, HandleMemory& memory, TW_UINT16 message,
                            TW_CAPABILITY* capability);

// True for the messages that change a value.
bool ChangesCapability(TW_UINT16 message);

}  // namespace twain_source

#endif
