#ifndef TOOLS_TWAINSCAN_TWAINNAMES_H
#define TOOLS_TWAINSCAN_TWAINNAMES_H

#include <string>

#include "TwainDefinitions.h"

namespace twainscan {

// The names of the protocol's values as the TWAIN definitions spell them
// ("DG_IMAGE", "MSG_OPENDS", "TWCC_BADVALUE", ...); a value without a name
// here is written in hex ("0x1234").
std::string GroupName(TW_UINT32 group);
std::string DataName(TW_UINT16 dat);
std::string MessageName(TW_UINT16 msg);
std::string ReturnCodeName(TW_UINT16 rc);
std::string ConditionCodeName(TW_UINT16 cc);
std::string CapabilityName(TW_UINT16 cap);
std::string ContainerName(TW_UINT16 con_type);
std::string ItemTypeName(TW_UINT16 item_type);

// The capability of a name ("ICAP_PIXELTYPE") or of a number (decimal or
// 0x hex); false when it is neither.
bool ParseCapability(const std::string& text, TW_UINT16* cap);

// "GET,SET,..." for the bits of MSG_QUERYSUPPORT's answer.
std::string SupportNames(TW_INT32 support);

}  // namespace twainscan

#endif
