#include "CheckReports.h"

#include <stdio.h>

#include <fstream>

namespace check_reports {
namespace {

const char THREAD_MARKER[] = "child thread ";

}  // namespace

int LineOfCheck(const CheckSite& site) {
    std::ifstream header(std::string(SOURCE_TREE) + "/" + site.header);
    const std::string check = std::string("VERIFY(") + site.expression + ",";
    std::string line;
    bool in_function = false;
    for (int number = 1; std::getline(header, line); ++number) {
        if (line.find(site.function) != std::string::npos) in_function = true;
        if (in_function && line.find(check) != std::string::npos) return number;
    }
    return 0;
}

std::string ExpectedReport(const std::string& thread_id, const CheckSite& site,
                           const std::string& context_text) {
    return "ODS {" + thread_id + "}: Expression  " + site.expression + "  failed!\nContext: " +
           context_text + " \n" + site.signature + ",\n" + site.header + "(" +
           std::to_string(LineOfCheck(site)) + ")\n";
}

std::string SystemMessage(DWORD code) {
    char message[1024] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                     LANG_USER_DEFAULT, message, sizeof(message), NULL);
    return message;
}

void PrintThreadMarker() {
    char marker[64];
    snprintf(marker, sizeof(marker), "%s%lX", THREAD_MARKER, ::GetCurrentThreadId());
    ::OutputDebugStringA(marker);
}

std::string ThreadOfMarker(const std::string& marker) {
    if (marker.compare(0, sizeof(THREAD_MARKER) - 1, THREAD_MARKER) != 0) return "";
    return marker.substr(sizeof(THREAD_MARKER) - 1);
}

}  // namespace check_reports
