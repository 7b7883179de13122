#ifndef TESTS_SUPPORT_TEXTS_H
#define TESTS_SUPPORT_TEXTS_H

#include <string>
#include <vector>

namespace testing_support {

// Sequences of texts that tests compare whole: journals, captured debugger
// strings, trace lines.
typedef std::vector<std::string> Texts;

// `first` followed by `second`. The texts live in namespace std, so a test
// namespace takes this in with `using testing_support::operator+;`.
inline Texts operator+(Texts first, const Texts& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace testing_support

#endif
