#ifndef SERVICES_WIN_ODSLOGGER_H
#define SERVICES_WIN_ODSLOGGER_H

#include "services/win/AbstractLogger.h"
#include "services/win/Logger.h"
#include "services/win/PrintingPolicyDebugConsole.h"

namespace logger_detail {

class OdsLoggerObject : public Logger<PrintingPolicyDebugConsole> {
public:
    OdsLoggerObject() : Logger<PrintingPolicyDebugConsole>("ODS") {
        to_policy = true;
        to_debug_console = false;
        show_time = false;
        show_module = true;
        show_thread = true;
    }
};

}  // namespace logger_detail

// The process-wide logger "ODS" on the debugger console, which receives the
// check reports. It is made by the first call and destroyed at process exit.
// Its first-use creation is safe for two threads at once: the compiler
// guards the initialisation of a function-local static (C++11), and the
// logger's making allocates nothing.
inline AbstractLogger& OdsLogger() {
    static logger_detail::OdsLoggerObject ods_logger;
    return ods_logger;
}

#endif
