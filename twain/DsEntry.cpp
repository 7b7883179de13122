// qortwain.ds: the TWAIN data source for the Quillorn scanners, exporting
// DS_Entry. Nothing of the application's can make it throw or crash: every
// triplet is answered with a return code.
#include "DataSource.h"

extern "C" __declspec(dllexport) TW_UINT16
    DS_Entry(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message,
             TW_MEMREF data) {
    return twain_source::Source().Entry(origin, group, dat, message, data);
}
