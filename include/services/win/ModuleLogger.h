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

// What the made logger's switches say, in a flag that needs no making (it
// is initialised as the module is loaded), so that asking whether the
// logger prints costs one load once it is made. Written once, at the end of
// the making; a thread that reads it while another thread makes the logger
// sees it unmade and waits for the making.
enum LoggerState { LOGGER_UNMADE, LOGGER_SILENT, LOGGER_PRINTS };

inline volatile LoggerState& State() {
    static volatile LoggerState state = LOGGER_UNMADE;
    return state;
}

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
        State() = Prints() ? LOGGER_PRINTS : LOGGER_SILENT;
    }
};

// The process-wide module logger "IOManager", made by the first call and
// destroyed at process exit (closing the log file). The settings are
// therefore read once per process. The first call is safe for two threads
// at once: the compiler guards the initialisation of a function-local
// static. An exception that leaves the making destroys what was made (the
// policy, closing the file, first) and leaves the logger unmade, so the
// next call starts again.
inline SettingsConfiguredLogger& TheModuleLogger() {
    static SettingsConfiguredLogger module_logger(MODULE_LOGGER_NAME);
    return module_logger;
}

}  // namespace module_logger_detail

inline AbstractLogger& ModuleLogger() { return module_logger_detail::TheModuleLogger(); }

// True when the module logger's lines go anywhere, that is when its level
// is not 0. Asking makes the logger, as a first line would, so a caller may
// ask in place of its first line, and skip whatever only its lines would
// show (their texts, the readings they report) when nothing prints them.
//
// Once the logger is made, the answer is the flag alone, inlined where it
// is asked (a transaction asks every time); the making lies in a function
// of its own, which would otherwise keep the question from being inlined.
#if defined(_MSC_VER)
#define MODULE_LOGGER_NOINLINE __declspec(noinline)
#else
#define MODULE_LOGGER_NOINLINE __attribute__((noinline))
#endif

namespace module_logger_detail {

MODULE_LOGGER_NOINLINE inline bool MakeAndAskPrints() { return TheModuleLogger().Prints(); }

}  // namespace module_logger_detail

#undef MODULE_LOGGER_NOINLINE

inline bool ModuleLoggerPrints() {
    using namespace module_logger_detail;
    const LoggerState state = State();
    if (state == LOGGER_UNMADE) return MakeAndAskPrints();
    return state == LOGGER_PRINTS;
}

#endif
