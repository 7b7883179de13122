#ifndef TESTS_SUPPORT_STARTMARK_H
#define TESTS_SUPPORT_STARTMARK_H

namespace testing_support {

// Tells the runner of the test programs (start-test-program.sh) that the
// program has started, in the file that IOM_START_MARK names: a run that
// ends without this note never did. Does nothing without the variable.
void NoteStart();

}  // namespace testing_support

#endif
