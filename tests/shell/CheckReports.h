#ifndef TESTS_SHELL_CHECKREPORTS_H
#define TESTS_SHELL_CHECKREPORTS_H

#include <string>

// What a failed check of the support library prints on the debugger
// console, built independently of the library from the check's site: the
// header that holds it, the expression text, the enclosing function's
// signature text, and the line, which is looked up in the header itself.
namespace check_reports {

struct CheckSite {
    const char* header;      // relative to the source tree, as the build names it
    const char* function;    // text that opens the enclosing function in the header
    const char* expression;  // the checked expression, as written
    const char* signature;   // the compiler's signature text of the function
};

// The line of the first check of `site.expression` after `site.function`
// in the header; 0 when there is none.
int LineOfCheck(const CheckSite& site);

// The whole report of a failed check, as the "ODS" logger prints it on the
// thread `thread_id` (upper-case hexadecimal), with the check's line.
std::string ExpectedReport(const std::string& thread_id, const CheckSite& site,
                           const std::string& context_text);

}  // namespace check_reports

#endif
