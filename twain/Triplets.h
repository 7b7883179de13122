#ifndef TWAIN_TRIPLETS_H
#define TWAIN_TRIPLETS_H

// The data argument types the source answers, as CAP_SUPPORTEDDATS lists
// them: the group in the high word, the DAT in the low word.
#include "TwainDefinitions.h"

namespace twain_source {

const TW_UINT32 SUPPORTED_DATS[] = {
    DG_CONTROL << 16 | DAT_CAPABILITY,    DG_CONTROL << 16 | DAT_EVENT,
    DG_CONTROL << 16 | DAT_IDENTITY,      DG_CONTROL << 16 | DAT_PENDINGXFERS,
    DG_CONTROL << 16 | DAT_SETUPMEMXFER,  DG_CONTROL << 16 | DAT_SETUPFILEXFER,
    DG_CONTROL << 16 | DAT_STATUS,        DG_CONTROL << 16 | DAT_USERINTERFACE,
    DG_CONTROL << 16 | DAT_XFERGROUP,     DG_CONTROL << 16 | DAT_CALLBACK,
    DG_CONTROL << 16 | DAT_STATUSUTF8,    DG_CONTROL << 16 | DAT_CALLBACK2,
    DG_CONTROL << 16 | DAT_ENTRYPOINT,    DG_IMAGE << 16 | DAT_IMAGEINFO,
    DG_IMAGE << 16 | DAT_IMAGELAYOUT,     DG_IMAGE << 16 | DAT_IMAGEMEMXFER,
    DG_IMAGE << 16 | DAT_IMAGENATIVEXFER, DG_IMAGE << 16 | DAT_IMAGEFILEXFER,
};
const unsigned SUPPORTED_DAT_COUNT = sizeof(SUPPORTED_DATS) / sizeof(SUPPORTED_DATS[0]);

}  // namespace twain_source

#endif
