#include "CheckReports.h"

#include <fstream>

namespace check_reports {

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

}  // namespace check_reports
