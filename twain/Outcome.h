#ifndef TWAIN_OUTCOME_H
#define TWAIN_OUTCOME_H

// What one triplet answers: its return code and the condition code that
// DAT_STATUS reports afterwards.
#include "TwainDefinitions.h"

namespace twain_source {

struct Outcome {
    TW_UINT16 return_code;
    TW_UINT16 condition_code;
};

inline Outcome Answer(TW_UINT16 return_code) { return Outcome{return_code, TWCC_SUCCESS}; }
inline Outcome Failure(TW_UINT16 condition_code) { return Outcome{TWRC_FAILURE, condition_code}; }

}  // namespace twain_source

#endif
