// The whole stack under Wine's Data Source Manager: twainscan.exe, Wine's
// twain_32.dll, our data source laid out as c:\windows\twain_64\sane.ds,
// IOManager.dll and the simulated scanner beside it. And the TWAIN 2 path
// (DAT_ENTRYPOINT, callbacks, the DSM's memory), which Wine's DSM does not
// take, through a test DSM that behaves as the Windows one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "NetScenario.h"
#include "QuillornFolder.h"
#include "SimScenario.h"
#include "TwainStack.h"

using namespace twain_testing;

namespace {

// Exit codes of twainscan. FAILED covers a capability or a transfer that went wrong, NO_SOURCE a
// source that was not found or did not open.
const unsigned long FAILED = 1;
const unsigned long NO_SOURCE = 3;
const char WINE_DSM_LINE[] = "DSM: C:\\windows\\system32\\twain_32.dll (TWAIN 1: message loop)\n";

// Checks the installed layout before each test. A fatal failure in SetUp keeps the test body from
// running, so a stale build shows up as this message and not as a puzzling scan result.
class WineDsm : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string stale = StaleLayoutFile();
        ASSERT_EQ("", stale) << TWAIN_FOLDER << stale
                             << " is not the build's: scripts/test.sh lays the source out "
                                "(lay_out_twain_source in scripts/setup.sh)";
    }
};

TEST_F(WineDsm, ListsTheSourceFirstAndAsTheDefault) {
    const testing_support::ProgramOutput run = Twainscan("--list");
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    // Position 0 is required, not just a match: the DSM's line opens the output and the source
    // follows it directly, which makes it the first in the list.
    EXPECT_EQ(0u, run.standard_output.find(std::string(WINE_DSM_LINE) +
                                           "Quillorn SIM-1 (Quillorn, SIM, version 1.0 1.0.0, "
                                           "protocol 2.4, groups 0x40000003)\n"))
        << run.standard_output;
    EXPECT_NE(std::string::npos, run.standard_output.find("\nDefault: Quillorn SIM-1\n"));
}

// One line of twainscan's capability output: "<op> NAME[=V]: RC[ CC][ rest]".
struct CapabilityLine {
    std::string rc;
    // The condition code when the operation failed, or the text of the container when it
    // succeeded. Empty if the line ends with the return code.
    std::string rest;
};

// The lines of `output` that begin with `op` ("get", "query", ...), by the
// capability they name.
std::map<std::string, CapabilityLine> LinesOf(const std::string& output, const std::string& op) {
    std::map<std::string, CapabilityLine> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // The space is part of the comparison, so an operation whose name merely begins with `op`
        // doesn't match.
        if (line.compare(0, op.size() + 1, op + " ") != 0) continue;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        // For a set the name includes the value. "set ICAP_PIXELTYPE=0: TWRC_FAILURE
        // TWCC_BADVALUE" is stored under "ICAP_PIXELTYPE=0" with rc TWRC_FAILURE and rest
        // TWCC_BADVALUE.
        const std::string name = line.substr(op.size() + 1, colon - op.size() - 1);
        const std::string result = line.substr(colon + 2);
        const size_t space = result.find(' ');
        // A second line with the same name replaces the first. When there is no space, substr
        // takes the whole result as the return code.
        lines[name] = {result.substr(0, space),
                       space == std::string::npos ? "" : result.substr(space + 1)};
    }
    return lines;
}

// The text after "key=" in a container's text, up to the next space.
std::string FieldOf(const std::string& container, const std::string& key) {
    // The leading space makes the key match as a whole word, so "max" isn't found at the end of a
    // longer key.
    const size_t at = container.find(" " + key + "=");
    if (at == std::string::npos) return "";
    // The 2 counts the space and the equals sign. For a last field find returns npos, and npos -
    // start is still longer than what remains, so substr runs to the end of the text.
    const size_t start = at + key.size() + 2;
    return container.substr(start, container.find(' ', start) - start);
}

// A value outside the container's constraint: past a range's maximum, or
// one more than the largest value of an enumeration; empty when the
// container constrains nothing.
std::string BadValueOf(const std::string& container) {
    const std::string max = FieldOf(container, "max");
    const std::string step = FieldOf(container, "step");
    // A range is recognised by its maximum, and a missing step counts as 1. For example max=200
    // and step=5 give "205.000000", since to_string writes six decimals. The caller uses this
    // exact text both as the argument and as the key to find the result.
    if (!max.empty()) return std::to_string(std::stod(max) + (step.empty() ? 1 : std::stod(step)));
    const std::string values = FieldOf(container, "values");
    // Quoted values are strings, for which "one more than the largest" has no meaning. Containers
    // that are neither a range nor an enumeration carry no constraint to break.
    if (container.find("TWON_ENUMERATION") != 0 || values.empty() || values[0] == '"') return "";
    double largest = 0;
    std::istringstream items(values);
    std::string item;
    while (std::getline(items, item, ',')) largest = std::max(largest, std::stod(item));
    std::ostringstream bad;
    // Written through a stream so that whole numbers stay without decimals: values=8,24 gives
    // "25".
    bad << largest + 1;
    return bad.str();
}

// Every capability the source lists: queried and got; each it lets set is
// set to its current value, reset to its default, and refused a value
// outside its constraint.
TEST_F(WineDsm, EveryCapabilityGetsSetsResetsAndRefusesABadValue) {
    // Two runs of twainscan do the work. The first lists what the source supports. From that a
    // single command line of resets and sets is built, and the second run carries it out.
    const testing_support::ProgramOutput listed = Twainscan("--caps");
    ASSERT_EQ(0u, listed.exit_code) << listed.standard_output << listed.standard_error;
    const std::map<std::string, CapabilityLine> gets = LinesOf(listed.standard_output, "get");
    const std::map<std::string, CapabilityLine> queries = LinesOf(listed.standard_output, "query");
    ASSERT_TRUE(gets.count("CAP_SUPPORTEDCAPS")) << listed.standard_output;
    EXPECT_EQ(gets.size(), queries.size());

    std::string steps;
    std::map<std::string, std::string> bad_values;
    for (const auto& each : gets) {
        SCOPED_TRACE(each.first);
        EXPECT_EQ("TWRC_SUCCESS", each.second.rc);
        // at() throws if a capability was got but not queried, and that ends the test as a
        // failure.
        const std::string support = queries.at(each.first).rest;
        EXPECT_NE(std::string::npos, support.find("GET")) << support;
        if (support.find("RESET") != std::string::npos) steps += " --reset " + each.first;
        const std::string current = FieldOf(each.second.rest, "current");
        // The comma matters: "RESET" contains "SET", so a plain search would take a capability
        // that can only be reset for one that can be set. Quoted string values are left out.
        if (support.find(",SET") == std::string::npos || current.empty() || current[0] == '"')
            continue;
        // The current value is set before the bad one, so for each capability an accepted set
        // comes ahead of the refused one.
        steps += " --set " + each.first + "=" + current;
        const std::string bad = BadValueOf(each.second.rest);
        if (bad.empty()) continue;
        bad_values[each.first] = bad;
        steps += " --set " + each.first + "=" + bad;
    }
    // The exit code isn't checked, because this run contains values that are meant to be refused.
    // It has to carry on after each refusal, as the results of all the bad values are looked up
    // below.
    const testing_support::ProgramOutput run = Twainscan(steps);
    const std::map<std::string, CapabilityLine> resets = LinesOf(run.standard_output, "reset");
    for (const auto& each : resets) {
        SCOPED_TRACE(each.first);
        EXPECT_EQ("TWRC_SUCCESS", each.second.rc) << each.second.rest;
        const std::string default_value = FieldOf(each.second.rest, "default");
        // Not every container states a default. Where one does, the value in force after the reset
        // must equal it.
        if (!default_value.empty()) {
            EXPECT_EQ(default_value, FieldOf(each.second.rest, "current")) << each.second.rest;
        }
    }
    const std::map<std::string, CapabilityLine> sets = LinesOf(run.standard_output, "set");
    for (const auto& each : gets) {
        const std::string current = FieldOf(each.second.rest, "current");
        const auto set = sets.find(each.first + "=" + current);
        // Capabilities that can't be set have no such line and are passed over. The lookup repeats
        // the key built above, name and current value.
        if (set != sets.end()) {
            EXPECT_EQ("TWRC_SUCCESS", set->second.rc) << set->first;
        }
    }
    for (const auto& each : bad_values) {
        SCOPED_TRACE(each.first + "=" + each.second);
        const auto set = sets.find(each.first + "=" + each.second);
        // Asserted, not expected, because the iterator is dereferenced next. A missing line means
        // that twainscan never reached this step.
        ASSERT_NE(sets.end(), set) << run.standard_output << run.standard_error;
        EXPECT_EQ("TWRC_FAILURE", set->second.rc);
        EXPECT_EQ("TWCC_BADVALUE", set->second.rest);
    }
    // Without these two checks the loops above would pass on empty maps, having tested nothing.
    EXPECT_FALSE(resets.empty());
    EXPECT_FALSE(bad_values.empty());
}

TEST_F(WineDsm, AnUnknownCapabilityIsUnsupported) {
    const testing_support::ProgramOutput run = Twainscan("--get 0x8abc");
    EXPECT_EQ(FAILED, run.exit_code);
    // The failure is reported twice: the result line of the capability on standard output, and the
    // triplet that failed on standard error.
    EXPECT_NE(std::string::npos,
              run.standard_output.find("get 0x8abc: TWRC_FAILURE TWCC_CAPUNSUPPORTED\n"))
        << run.standard_output;
    EXPECT_NE(std::string::npos,
              run.standard_error.find("twainscan: DG_CONTROL / DAT_CAPABILITY / MSG_GET failed: "
                                      "TWRC_FAILURE, TWCC_CAPUNSUPPORTED\n"))
        << run.standard_error;
}

TEST_F(WineDsm, ACapabilityOptionThatFailsScansNothing) {
    sim_testing::SimScenario folder(false);
    const std::string page = folder.TrackFile("page.bmp");
    const testing_support::ProgramOutput run =
        Twainscan("--scan \"" + page + "\" --set ICAP_PIXELTYPE=0");
    EXPECT_EQ(FAILED, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.standard_output.find("set ICAP_PIXELTYPE=0: TWRC_FAILURE TWCC_BADVALUE\n"));
    // The refused value must stop the run before the scan begins, even though --scan comes first
    // on the command line. Neither the announcement nor a page may appear.
    EXPECT_EQ(std::string::npos, run.standard_output.find("Scanning")) << run.standard_output;
    EXPECT_TRUE(testing_support::ReadFileBytes(page).empty());
}

// One run of twainscan together with the size its page must have.
struct TransferCase {
    const char* dsm;  // empty: Wine's
    const char* xfer;
    bool grey;
    const char* more;  // further arguments
    unsigned width;    // the page the source scans
    unsigned height;
};

// twainscan's page is iohost's: the same pixels, in colour and in grey (with
// 256 grey palette entries), whatever the transfer and the DSM. The
// source's default page is 8.5 x 11 inches at 100 dots per inch.
TEST_F(WineDsm, EachTransferSavesIohostsPagePixelForPixel) {
    // Ten runs that vary DSM, mechanism, colour and size. At 75 dots per inch the default page is
    // 8.5 * 75 = 637.5 by 11 * 75 = 825 pixels. The frame 10,20,211,57 is given in pixels and
    // measures 211 - 10 = 201 by 57 - 20 = 37. ICAP_UNITS is set ahead of it because a frame's
    // numbers are read in the current unit.
    const TransferCase cases[] = {
        // clang-format off
        {"", "native", false, "", 850, 1100}, {"", "native", true, "", 850, 1100},
        {"", "memory", false, "", 850, 1100}, {"", "memory", true, "", 850, 1100},
        {"", "file", false, "", 850, 1100},   {"", "file", true, "", 850, 1100},
        {"", "memory", true, " --dpi 75", 638, 825},  // 637.5 pixels: rounded
        {"", "native", false, " --set ICAP_UNITS=5 --set ICAP_FRAMES=10,20,211,57", 201, 37},
        {"fakedsm.dll", "native", false, "", 850, 1100}, {"fakedsm.dll", "memory", true, "", 850, 1100},
        // clang-format on
    };
    sim_testing::SimScenario folder;
    // The test DSM loads qortwain.ds from the folder it lies in itself, so the two files have to
    // be placed side by side.
    folder.AddFile(BuildPath("bin\\fakedsm.dll"), "fakedsm.dll");
    folder.AddFile(BuildPath("twain\\qortwain.ds"), "qortwain.ds");
    // Pages of iohost, kept by size and kind so that each is scanned just once. The ten cases need
    // four of them: 850x1100 in colour and in grey, 638x825 in grey and 201x37 in colour.
    std::map<std::string, DecodedPage> references;
    for (const TransferCase& each : cases) {
        // The width is part of the name because two cases can share DSM, transfer and kind, such
        // as the grey memory transfers at 850 and 638 pixels. Each case thus writes a file of its
        // own.
        const std::string name = std::string(each.dsm) + each.xfer +
                                 (each.grey ? "-grey" : "-colour") + std::to_string(each.width);
        SCOPED_TRACE(name + each.more);
        const std::string page = folder.TrackFile(name + ".bmp");
        std::string arguments = "--scan \"" + page + "\" --xfer " + each.xfer + each.more;
        if (each.grey) arguments += " --grey";
        if (each.dsm[0]) arguments += " --dsm \"" + folder.PathOf(each.dsm) + "\"";
        const testing_support::ProgramOutput run = Twainscan(arguments);
        ASSERT_EQ(0u, run.exit_code) << run.standard_output << run.standard_error;
        EXPECT_NE(std::string::npos,
                  run.standard_output.find(each.dsm[0] ? "(TWAIN 2: callbacks)\n" : WINE_DSM_LINE))
            << run.standard_output;
        // Off a console the progress bar is printed once, never redrawn.
        EXPECT_EQ(std::string::npos, run.standard_output.find('\r'));
        unsigned width = 0, height = 0;
        // The size comes from what twainscan prints. It is checked against the table first and
        // then passed to iohost, so both programs are asked for the same page.
        ASSERT_TRUE(ScannedSize(run.standard_output, &width, &height)) << run.standard_output;
        EXPECT_EQ(each.width, width);
        EXPECT_EQ(each.height, height);

        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string reference = size + (each.grey ? "-grey" : "-colour");
        if (!references.count(reference)) {
            folder.TrackFile(reference + ".bmp");
            const testing_support::ProgramOutput iohost = folder.Iohost(
                "--scan " + reference + ".bmp --size " + size + (each.grey ? " --grey" : ""));
            ASSERT_EQ(0u, iohost.exit_code) << iohost.standard_error;
            references[reference] =
                DecodeBmp(testing_support::ReadFileBytes(folder.PathOf(reference + ".bmp")));
        }
        const DecodedPage& expected = references[reference];
        const DecodedPage scanned = DecodeBmp(testing_support::ReadFileBytes(page));
        // Checked ahead of the pixels, so that a page that can't be decoded is reported as such.
        ASSERT_TRUE(scanned.valid);
        EXPECT_EQ(expected.width, scanned.width);
        EXPECT_EQ(expected.height, scanned.height);
        EXPECT_EQ(each.grey ? 8u : 24u, scanned.bits);
        // Works both ways: grey pages must have the grey palette, and colour pages must not.
        EXPECT_EQ(each.grey, scanned.grey_palette);
        EXPECT_TRUE(expected.pixels == scanned.pixels);
    }
}

TEST_F(WineDsm, OpensTheSourceByItsNameAndNoSourceOfAnotherName) {
    const testing_support::ProgramOutput named =
        Twainscan("--source \"Quillorn SIM-1\" --get CAP_UICONTROLLABLE");
    EXPECT_EQ(0u, named.exit_code) << named.standard_error;
    EXPECT_NE(std::string::npos, named.standard_output.find("\nSource: Quillorn SIM-1 (Quillorn,"));
    EXPECT_NE(std::string::npos,
              named.standard_output.find(
                  "get CAP_UICONTROLLABLE: TWRC_SUCCESS TWON_ONEVALUE TWTY_BOOL current=1\n"))
        << named.standard_output;
    const testing_support::ProgramOutput other = Twainscan("--source Nothing --caps");
    // A name that matches nothing doesn't fall back to the default source: the program stops
    // before any capability is read.
    EXPECT_EQ(NO_SOURCE, other.exit_code);
    EXPECT_EQ("twainscan: no data source named 'Nothing' (twainscan --list shows them)\n",
              other.standard_error);
}

// IOManager's Open fails: no transport module beside IOManager.dll. The
// source answers MSG_OPENDS with TWCC_CHECKDEVICEONLINE; Wine's DSM unloads
// a source that fails to open and gives its own TWCC_OPERATIONERROR.
TEST_F(WineDsm, WithoutAScannerOpeningTheSourceFailsWithAConditionCode) {
    sim_testing::SimScenario folder(false);
    folder.AddFile(BuildPath("bin\\fakedsm.dll"), "fakedsm.dll");
    folder.AddFile(BuildPath("twain\\qortwain.ds"), "qortwain.ds");
    TwainFolderChanges changes;
    ASSERT_TRUE(changes.MoveAway("qorusb2.dll"));
    testing_support::QuillornFolder quillorn;
    quillorn.WriteSettings("[Modules]\r\nIOManager=2\r\n");
    const struct {
        // A std::string and not a pointer, because the second entry is put together at run time
        // and the table has to own its text.
        std::string dsm;
        const char* condition;
    } cases[] = {
        {"", "TWCC_OPERATIONERROR"},
        {" --dsm \"" + folder.PathOf("fakedsm.dll") + "\"", "TWCC_CHECKDEVICEONLINE"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.condition);
        const std::string page = folder.TrackFile("page.bmp");
        const testing_support::ProgramOutput run = Twainscan("--scan \"" + page + "\"" + each.dsm);
        EXPECT_EQ(NO_SOURCE, run.exit_code);
        // Both DSMs lead to the same exit code and message apart from the condition. The test DSM
        // passes on the source's own code, as it asks for the source's status before unloading it.
        EXPECT_EQ("twainscan: DG_CONTROL / DAT_IDENTITY / MSG_OPENDS failed: TWRC_FAILURE, " +
                      std::string(each.condition) + "\n",
                  run.standard_error);
        EXPECT_TRUE(testing_support::ReadFileBytes(page).empty());
    }
    // The source's IOManager traces why.
    EXPECT_NE(std::string::npos, quillorn.Log().find("Open: device not found!")) << quillorn.Log();
}

// The network scanner closes the connection in the middle of the page: the
// transfer fails, the source goes back to state 5, and twainscan ends.
TEST_F(WineDsm, AScannerThatFailsMidScanEndsTheTransferWithAFailure) {
    net_testing::NetScanner scanner("--close-after 100000");
    // The port is written into the settings below, so the scanner must be up before anything else
    // is prepared.
    ASSERT_NE(0, scanner.Port());
    TwainFolderChanges changes;
    // Two files work together: the source's own settings select the network, and those of the
    // network module say where the scanner listens. Both must exist before twainscan starts the
    // source.
    changes.Write("qortwain.ini", "[Scanner]\r\nNetwork=1\r\n");
    changes.Write("qornw2_64.ini",
                  "[Scanner]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(scanner.Port()) + "\r\n");
    sim_testing::SimScenario folder(false);
    testing_support::QuillornFolder quillorn;
    quillorn.WriteSettings("[Modules]\r\nIOManager=2\r\n");
    // Each pass is a separate run of twainscan against the same scanner, which therefore has to
    // accept a second connection after breaking off the first.
    for (const char* xfer : {"native", "memory"}) {
        SCOPED_TRACE(xfer);
        const std::string page = folder.TrackFile(std::string(xfer) + ".bmp");
        const testing_support::ProgramOutput run =
            Twainscan("--scan \"" + page + "\" --xfer " + xfer);
        EXPECT_EQ(FAILED, run.exit_code) << run.standard_output;
        // The text stops at "TWCC_" on purpose: a condition code must be given, but the test
        // doesn't fix which one.
        EXPECT_NE(std::string::npos, run.standard_error.find("MSG_GET failed: TWRC_FAILURE, TWCC_"))
            << run.standard_error;
        EXPECT_EQ(std::string::npos, run.standard_output.find("Saved")) << run.standard_output;
        EXPECT_TRUE(testing_support::ReadFileBytes(page).empty());
    }
    // The source's IOManager traces the network scanner opened and the
    // transaction that failed.
    const std::string log = quillorn.Log();
    // Read after both runs. The three entries follow the path of the failure: the network chosen,
    // its module loaded, a transaction broken off.
    EXPECT_NE(std::string::npos, log.find("Open: network")) << log;
    EXPECT_NE(std::string::npos, log.find("qornw2_64.dll'")) << log;
    EXPECT_NE(std::string::npos, log.find("Execute: failed [")) << log;
}

}  // namespace
