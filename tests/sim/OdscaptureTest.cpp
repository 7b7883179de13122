// odscapture.exe as a user runs it, with the sample host under it: the
// debugger console of the host, IOManager.dll's trace included, byte for
// byte, and the host's own exit code.
#include <gtest/gtest.h>

#include <regex>

#include "QuillornFolder.h"
#include "SimScenario.h"

using namespace sim_testing;
using testing_support::ProgramOutput;
using testing_support::QuillornFolder;

namespace {

// DONE, CANNOT_RUN and BAD_USAGE are odscapture's own results, while NO_SCANNER is iohost's code
// passed through. iohost also ends with 2 when it refuses its arguments, so the tests that expect
// CANNOT_RUN check the text on standard error as well.
const unsigned long DONE = 0;
const unsigned long CANNOT_RUN = 2;
const unsigned long NO_SCANNER = 3;
const unsigned long BAD_USAGE = 125;

ProgramOutput RunOdscapture(const std::string& arguments, const SimScenario& folder) {
    return testing_support::RunProgram("\"" + OdscaptureBuild() + "\" " + arguments,
                                       folder.Path().c_str());
}

// The port calls take a millisecond or none: only the time is not known.
std::string WithoutTimes(const std::string& trace) {
    // Only the durations are masked: "spent 3 ms" becomes "spent T ms", while timeouts and byte
    // counts stay exact.
    static const std::regex TIME(R"(spent \d+ ms)");
    return std::regex_replace(trace, TIME, "spent T ms");
}

TEST(Odscapture, WritesTheHostsDebuggerStringsToTheFileAndEndsAsTheHostDid) {
    QuillornFolder quillorn;
    // The settings must be in place before the host starts, as they turn on the IOManager trace
    // that the test compares.
    quillorn.WriteSettings("[Modules]\nIOManager=1\n");
    SimScenario folder;
    const std::string trace = folder.TrackFile("trace.txt");
    const ProgramOutput run =
        RunOdscapture("--output trace.txt \"" + folder.PathOf("iohost.exe") +
                          "\" --exec 49 --expect 65 --timeouts 1234,4294967295",
                      folder);
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    // The host's own output goes where it would go anyway.
    EXPECT_NE(std::string::npos, run.standard_output.find("result: done")) << run.standard_output;

    const std::string& f = folder.Path();
    // The 65 bytes of the identify response in hex: a zero status byte, then vendor, model and
    // firmware in zero-padded fields of 16, 32 and 16 bytes.
    const std::string identity =
        "00 51 75 69 6c 6c 6f 72 6e 00 00 00 00 00 00 00 00 53 49 4d 2d 31 20 73 69 6d 75 6c 61 "
        "74 65 64 20 73 63 61 6e 6e 65 72 00 00 00 00 00 00 00 00 00 31 2e 30 2e 30 00 00 00 00 "
        "00 00 00 00 00 00 00";
    // The whole trace is compared, so a lost, repeated or reordered line fails. The first line
    // ends in a bare line feed, the others in a carriage return and line feed. Error 126 means the
    // module was not found: the first transport is absent, and the port opens with the second. The
    // timeout 4294967295 shows as -1 because the trace prints it as a signed 32-bit number. File
    // names follow the folder directly, so its path must end in a backslash.
    EXPECT_EQ("Module IOManager logs to debug console. For settings see: " +
                  QuillornFolder::SettingsPath() + "\n" +
                  "IOManager\r\n"
                  "SetTimeouts: 0, 0\r\n"
                  "SetWriteCallback: 0x0, 65536\r\n"
                  "SetReadCallback: 0x0, 65536\r\n"
                  "Open: local\r\n"
                  "Open: can't load module '" +
                  f +
                  "qordm2_64.dll' (error: 126)\r\n"
                  "Open: port opened by '" +
                  f +
                  "qorusb2.dll'\r\n"
                  "SetTimeouts: 1234, -1\r\n"
                  "Execute: [1 bytes: 49], expected 65 bytes response\r\n"
                  "Execute: written 1 bytes (spent T ms)\r\n"
                  "Execute: written 1 of 1 bytes (spent T ms)\r\n"
                  "Execute: read 65 bytes (spent T ms)\r\n"
                  "Execute: read 65 of 65 bytes (spent T ms)\r\n"
                  "Execute: done [65 bytes: " +
                  identity +
                  "]\r\n"
                  "Close\r\n"
                  "~IOManager\r\n",
              WithoutTimes(testing_support::ReadFileBytes(trace)));
}

TEST(Odscapture, PrintsOnStandardOutputWithoutAFileAndPassesTheExitCodeOn) {
    QuillornFolder quillorn;
    quillorn.WriteSettings("[Modules]\nIOManager=1\n");
    // Without a transport module the host fails with a code of its own, which differs from
    // odscapture's codes and so shows that it was passed on.
    SimScenario folder(false);
    const ProgramOutput run =
        RunOdscapture("\"" + folder.PathOf("iohost.exe") + "\" --exec 49 --expect 65", folder);
    EXPECT_EQ(NO_SCANNER, run.exit_code);
    // The trace shares standard output with whatever the host prints there, so one line is
    // searched for instead of comparing the whole.
    EXPECT_NE(std::string::npos, run.standard_output.find("Open: device not found!\r\n"))
        << run.standard_output;
}

// An earlier capture in the output file, which a run that never started
// must leave as it was.
const char EARLIER_CAPTURE[] = "an earlier capture\n";

TEST(Odscapture, AProgramThatCannotStartLeavesTheOutputFileAsItWas) {
    SimScenario folder(false);
    const std::string trace = folder.TrackFile("trace.txt");
    // The file is filled beforehand, so that emptying it before the program is known to start
    // would show.
    testing_support::WriteFileBytes(trace, EARLIER_CAPTURE);
    const ProgramOutput run = RunOdscapture("--output trace.txt missing.exe --exec 49", folder);
    EXPECT_EQ(CANNOT_RUN, run.exit_code);
    // Position 0 means that the message comes first on standard error; text after it is allowed.
    EXPECT_EQ(0u, run.standard_error.find("odscapture: cannot start missing.exe (error 2)"))
        << run.standard_error;
    EXPECT_EQ(EARLIER_CAPTURE, testing_support::ReadFileBytes(trace));
}

// The host is started, but ended before it runs: it prints nothing.
TEST(Odscapture, AnOutputFileThatCannotBeWrittenStopsTheProgramBeforeItRuns) {
    // This scenario has its scanner, so a host that ran would print its transaction; that gives
    // the empty standard output checked below its meaning.
    SimScenario folder;
    const ProgramOutput run = RunOdscapture(
        "--output missing\\trace.txt \"" + folder.PathOf("iohost.exe") + "\" --exec 49 --expect 65",
        folder);
    EXPECT_EQ(CANNOT_RUN, run.exit_code);
    EXPECT_EQ("odscapture: cannot write missing\\trace.txt: No such file or directory\r\n",
              run.standard_error);
    EXPECT_EQ("", run.standard_output);
}

struct UsageCase {
    const char* arguments;
    unsigned long exit_code;
    bool on_standard_output;  // false: on standard error
};

// Help wins even after --output and before a program that does not exist. Usage that was asked for
// goes to standard output with exit code 0; usage shown for a missing program or file name goes to
// standard error with 125.
TEST(Odscapture, ShowsTheUsageForHelpAndForArgumentsWithoutAProgram) {
    const UsageCase cases[] = {
        {"--help", DONE, true},
        {"--output trace.txt --help missing.exe", DONE, true},
        {"", BAD_USAGE, false},
        {"--output", BAD_USAGE, false},
        {"--output trace.txt", BAD_USAGE, false},
    };
    for (const UsageCase& each : cases) {
        SCOPED_TRACE(each.arguments);
        SimScenario folder(false);
        const std::string trace = folder.TrackFile("trace.txt");
        testing_support::WriteFileBytes(trace, EARLIER_CAPTURE);
        const ProgramOutput run = RunOdscapture(each.arguments, folder);
        EXPECT_EQ(each.exit_code, run.exit_code);
        // Picks the stream that must begin with the usage; the other one must stay empty, so text
        // sent to both would fail.
        const std::string& usage =
            each.on_standard_output ? run.standard_output : run.standard_error;
        const std::string& other =
            each.on_standard_output ? run.standard_error : run.standard_output;
        EXPECT_EQ(0u, usage.find("usage: odscapture [--output FILE] PROGRAM")) << usage;
        EXPECT_EQ("", other);
        // Checked in every case, as --output names this very file in two of them and no program
        // ran to fill it.
        EXPECT_EQ(EARLIER_CAPTURE, testing_support::ReadFileBytes(trace));
    }
}

}  // namespace
