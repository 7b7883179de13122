#ifndef TESTS_SIM_REFUSEDARGUMENTS_H
#define TESTS_SIM_REFUSEDARGUMENTS_H

// What a sample host prints for a command line it refuses: its name and the
// message on standard error, a pointer to --help, nothing on standard
// output, and the exit code of bad arguments.
#include <gtest/gtest.h>

#include <string>

#include "ProgramRun.h"

namespace sim_testing {

const unsigned long BAD_ARGUMENTS = 2;

inline void ExpectArgumentsRefused(const testing_support::ProgramOutput& run,
                                   const std::string& program, const char* message) {
    ASSERT_TRUE(run.started);
    EXPECT_EQ(BAD_ARGUMENTS, run.exit_code);
    EXPECT_EQ(0u, run.standard_error.find(program + ": ")) << run.standard_error;
    EXPECT_NE(std::string::npos, run.standard_error.find(message)) << run.standard_error;
    EXPECT_NE(std::string::npos, run.standard_error.find("Try '" + program + " --help'."));
    EXPECT_EQ("", run.standard_output);
}

}  // namespace sim_testing

#endif
