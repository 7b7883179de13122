#ifndef TOOLS_TWAINSCAN_CAPABILITIES_H
#define TOOLS_TWAINSCAN_CAPABILITIES_H

#include <string>

#include "DataSource.h"
#include "ScanOptions.h"

namespace twainscan {

// Runs one capability option on an open source and prints its lines on
// stdout (see --help). False when a message failed or the step could not
// be sent (an unknown name, a value that is not of the item type).
bool RunCapabilityStep(DataSource& source, const CapabilityStep& step);

// MSG_SET of one value: `value` as ItemType `item_type` (TWTY_*). False
// after a message when the set failed.
bool SetOneValue(DataSource& source, TW_UINT16 cap, TW_UINT16 item_type, const std::string& value);

// A container as one line of text: "TWON_RANGE TWTY_FIX32 current=..."
// (see --help); "malformed ..." for one that cannot be read.
std::string ContainerText(const TW_CAPABILITY& capability, const void* container, size_t size);

}  // namespace twainscan

#endif
