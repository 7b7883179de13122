/*
 * One switch turns a condition code into a fixed English text. The texts are string literals, so a
 * caller must not free them; StatusUtf8 copies the text into a handle of its own.
 */
#include "ConditionTexts.h"

namespace twain_source {

const char* ConditionText(TW_UINT16 condition) {
    switch (condition) {
    case TWCC_SUCCESS: return "Success";
    case TWCC_BUMMER: return "The scanner answered with an error, or IOManager.dll is missing";
    case TWCC_LOWMEMORY: return "Not enough memory";
    case TWCC_MAXCONNECTIONS: return "The source is open already";
    case TWCC_BADCAP: return "Unknown capability";
    case TWCC_BADPROTOCOL: return "Triplet not supported";
    case TWCC_BADVALUE: return "Value or container not allowed";
    case TWCC_SEQERROR: return "Triplet not allowed in this state";
    case TWCC_CAPUNSUPPORTED: return "Capability not supported";
    case TWCC_CAPBADOPERATION: return "Operation not supported by the capability";
    case TWCC_FILEWRITEERROR: return "The image file could not be written";
    case TWCC_CHECKDEVICEONLINE: return "The scanner is not answering";
    // Codes without a case end here, so the result is not null and StatusUtf8 can measure it.
    default: return "Unknown condition code";
    }
}

}  // namespace twain_source
