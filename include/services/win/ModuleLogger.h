#ifndef SERVICES_WIN_MODULELOGGER_H
#define SERVICES_WIN_MODULELOGGER_H

#include "services/win/AbstractLogger.h"
#include "services/win/Logger.h"
#include "services/win/ModuleLogSettings.h"
#include "services/win/PrintingPolicyFile.h"

// The name of this library's module logger, its key in the section
// "Modules" of the settings file.
const char MODULE_LOGGER_NAME[] = "IOManager";

namespace module_logger_detail {

// A file logger whose switches come from the settings file. Its policy,
// made first, opens or creates the log file before the settings are read
// and whatever they say; then the name is copied and the settings are read
// and announced.
class SettingsConfiguredLogger : public Logger<PrintingPolicyFile> {
public:
    explicit SettingsConfiguredLogger(const char* module_name)
        : Logger<PrintingPolicyFile>(module_name) {
        ReadModuleLogSettings(name, &to_policy, &to_debug_console, &show_time, &show_module,
                              &show_thread);
    }
};

}  // namespace module_logger_detail

// The process-wide module logger "IOManager", made by the first call and
// destroyed at process exit (closing the log file). The settings are
// therefore read once per process. The first call is safe for two threads
// at once: the compiler guards the initialisation of a function-local
// static. An exception that leaves the making destroys what was made (the
// policy, closing the file, first) and leaves the logger unmade, so the
// next call starts again.
inline AbstractLogger& ModuleLogger() {
    static module_logger_detail::SettingsConfiguredLogger module_logger(MODULE_LOGGER_NAME);
    return module_logger;
}

#endif
