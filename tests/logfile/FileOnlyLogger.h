#ifndef TESTS_LOGFILE_FILEONLYLOGGER_H
#define TESTS_LOGFILE_FILEONLYLOGGER_H

#include "services/win/Logger.h"
#include "services/win/PrintingPolicyFile.h"

// A logger over the real log file that prints to the file alone, with no
// line prefix: what reaches the file is exactly the message and CR LF.
class FileOnlyLogger : public Logger<PrintingPolicyFile> {
public:
    FileOnlyLogger() : Logger<PrintingPolicyFile>("LogFileTest") { to_policy = true; }
};

#endif
