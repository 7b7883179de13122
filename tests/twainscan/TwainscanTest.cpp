// The TWAIN application tool twainscan.exe, run as a user runs it: its
// argument checks, and what it tells when there is no DSM to talk to.
#include <gtest/gtest.h>

#include "RefusedArguments.h"
#include "TwainStack.h"

using namespace twain_testing;

namespace {

// The exit code expected when the DSM cannot be used.
const unsigned long NO_SOURCE = 3;

struct ArgumentCase {
    const char* arguments;
    const char* message;
};

// The numbers lie just outside their ranges, such as 0 and 9601 for 1 to 9600. In 3OO the last two
// characters are the letter O, so a parser that stopped after the leading 3 would be caught. Rows
// that repeat a rule give only the part of the message that differs.
TEST(Twainscan, RejectsBadArgumentsWithAMessage) {
    const ArgumentCase cases[] = {
        // clang-format off
        {"", "nothing to do: give --list, --scan, a capability option or --help"},
        {"--frobnicate", "unknown argument '--frobnicate'"},
        {"--scan", "--scan needs a value"},
        {"--scan \"\"", "--scan needs a value"},
        {"--list --scan page.bmp", "--list goes alone"},
        {"--list --get ICAP_PIXELTYPE", "--list goes alone"},
        {"--list --source x", "--source belongs to --scan and the capability options"},
        {"--grey", "--grey, --dpi, --xfer and --wait belong to --scan"},
        {"--get CAP_XFERCOUNT --xfer memory", "belong to --scan"},
        {"--scan page.bmp --dpi 0", "--dpi needs dots per inch from 1 to 9600, not '0'"},
        {"--scan page.bmp --dpi 9601", "not '9601'"},
        {"--scan page.bmp --dpi 3OO", "not '3OO'"},
        {"--scan page.bmp --xfer disk", "--xfer needs native, memory or file, not 'disk'"},
        {"--scan page.bmp --wait 0", "--wait needs seconds from 1 to 3600, not '0'"},
        {"--set ICAP_PIXELTYPE", "--set needs CAPABILITY=VALUE, such as ICAP_PIXELTYPE=1, not 'ICAP_PIXELTYPE'"},
        {"--set =1", "not '=1'"},
        {"--set ICAP_PIXELTYPE=", "not 'ICAP_PIXELTYPE='"},
        {"--get", "--get needs a value"},
        // clang-format on
    };
    for (const ArgumentCase& each : cases) {
        // Names the command line in a failure, since all rows share one expectation.
        SCOPED_TRACE(each.arguments);
        sim_testing::ExpectArgumentsRefused(Twainscan(each.arguments), "twainscan", each.message);
    }
}

// A mistake stands on each side of --help, so neither an earlier nor a later one may stop it.
TEST(Twainscan, HelpWinsOverEveryMistakeAndVersionOverTheRest) {
    const testing_support::ProgramOutput help = Twainscan("--dpi 0 --help --frobnicate");
    EXPECT_EQ(0u, help.exit_code);
    // Position 0 means that the output begins with the usage text; the option line checked next
    // may stand anywhere.
    EXPECT_EQ(0u, help.standard_output.find("usage:\n  twainscan --list [--dsm PATH]\n"));
    EXPECT_NE(std::string::npos, help.standard_output.find("  --set CAP=VALUE  MSG_SET"));
    EXPECT_EQ("", help.standard_error);
    const testing_support::ProgramOutput version = Twainscan("--frobnicate --version");
    EXPECT_EQ(0u, version.exit_code);
    EXPECT_EQ("twainscan (IOManager) " IOMANAGER_VERSION "\n", version.standard_output);
}

// The two errors tell the two causes apart: 126 means that the module was not found, 127 that it
// was loaded but lacks the procedure asked for.
TEST(Twainscan, ADsmThatCannotBeLoadedIsNoSource) {
    const struct {
        std::string dsm;
        std::string message;
    } cases[] = {
        {"missing.dll",
         "twainscan: cannot load the DSM missing.dll (error 126) or it has no DSM_Entry\n"},
        // A DLL without DSM_Entry.
        {"kernel32.dll",
         "twainscan: cannot load the DSM kernel32.dll (error 127) or it has no DSM_Entry\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.dsm);
        const testing_support::ProgramOutput run = Twainscan("--list --dsm " + each.dsm);
        EXPECT_EQ(NO_SOURCE, run.exit_code);
        // Compares the whole of standard error, so an extra line fails the test too.
        EXPECT_EQ(each.message, run.standard_error);
    }
}

}  // namespace
