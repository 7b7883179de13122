#ifndef TWAIN_CONDITIONTEXTS_H
#define TWAIN_CONDITIONTEXTS_H

// The texts of the condition codes, for DAT_STATUSUTF8.
#include "TwainDefinitions.h"

namespace twain_source {

// "Unknown condition code" for a code the source does not know.
const char* ConditionText(TW_UINT16 condition);

}  // namespace twain_source

#endif
