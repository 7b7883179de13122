#ifndef SERVICES_WIN_PRINTINGPOLICYDEBUGCONSOLE_H
#define SERVICES_WIN_PRINTINGPOLICYDEBUGCONSOLE_H

#include <windows.h>

// Printing policy of Logger that prints on the debugger console. Holds
// nothing; its texts keep their line feeds.
class PrintingPolicyDebugConsole {
public:
    static const char* LineEnd() { return "\n"; }

    bool Print(const char* text) {
        ::OutputDebugStringA(text);
        return true;
    }
};

#endif
