/*
 * Finds the line of a check by scanning the header's text, then hands that number and the site's
 * other texts to ReportText to build the expected report.
 */
#include "CheckReports.h"

#include <fstream>

#include "CheckReportText.h"

namespace check_reports {

int LineOfCheck(const CheckSite& site) {
    // A header that cannot be opened yields no lines, so the result is 0, as for a missing check.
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
    return testing_support::ReportText(thread_id, site.expression, context_text, site.signature,
                                       site.header, std::to_string(LineOfCheck(site)));
}

}  // namespace check_reports
