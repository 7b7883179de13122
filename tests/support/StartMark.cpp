/*
 * Writes a one-line start note, silently skipping a file that cannot be opened.
 */
#include "StartMark.h"

#include <stdio.h>
#include <stdlib.h>

namespace testing_support {

void NoteStart() {
    const char* mark = getenv("IOM_START_MARK");
    if (mark == nullptr) return;
    // Truncates, so repeated calls still leave one line.
    FILE* file = fopen(mark, "w");
    if (file == nullptr) return;
    fputs("started\n", file);
    fclose(file);
}

}  // namespace testing_support
