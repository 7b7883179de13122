#ifndef TESTS_SUPPORT_PROGRAMSTART_H
#define TESTS_SUPPORT_PROGRAMSTART_H

#include <functional>
#include <string>

namespace testing_support {

// How often the harness tries to start a Windows program that the system
// refuses to start.
const int START_ATTEMPTS = 3;

// Under load the system now and then refuses to start a program once
// (CreateProcess fails, and works the next time): every start of the
// harness goes through here. Calls `start`, which returns 0 when the
// program started and the system's error when it was refused, up to
// START_ATTEMPTS times while it is refused, noting each refusal with its
// error on standard error under the name `program`. Returns 0 once started,
// otherwise the last refusal's error.
unsigned long StartWithRetries(const std::string& program,
                               const std::function<unsigned long()>& start);

}  // namespace testing_support

#endif
