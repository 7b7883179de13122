// The sample host iohost.exe, run as a user runs it, in a program folder of
// its own: its argument checks, its transactions and its scans.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "CheckReportText.h"
#include "BmpRows.h"
#include "QuillornFolder.h"
#include "RefusedArguments.h"
#include "SimProtocol.h"
#include "SimScenario.h"

using namespace sim_testing;

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::vector<std::string> Lines;

const unsigned long FAILED = 1;
const unsigned long NO_SCANNER = 3;
const unsigned long FILE_ERROR = 4;

struct ArgumentCase {
    const char* arguments;
    const char* message;
};

TEST(Iohost, RejectsBadArgumentsWithAMessage) {
    const ArgumentCase cases[] = {
        // clang-format off
        {"", "nothing to do: give --exec, --scan or --help"},
        {"--frobnicate", "unknown argument '--frobnicate'"},
        {"--exec", "--exec needs a value"},
        {"--exec 4g --expect 1", "--exec needs bytes in hex, such as 49 or 5201000000, not '4g'"},
        {"--exec 123 --expect 1", "not '123'"},
        {"--exec 49", "--exec needs --expect N"},
        {"--exec 49 --expect", "--expect needs a value"},
        {"--exec 49 --expect -1", "--expect needs a byte count from 0 to 16777216, not '-1'"},
        {"--exec 49 --expect 16777217", "not '16777217'"},
        {"--exec 49 --expect 65 --timeouts 100", "--timeouts needs two times in milliseconds"},
        {"--exec 49 --expect 65 --timeouts 1,4294967296", "not '1,4294967296'"},
        {"--exec 49 --expect 65 --grey", "--size and --grey belong to --scan"},
        {"--exec 49 --expect 65 --scan page.bmp", "choose one of --exec and --scan"},
        {"--scan", "--scan needs a value"},
        {"--scan page.bmp --expect 3", "--expect belongs to --exec"},
        {"--scan page.bmp --size 640", "--size needs WIDTHxHEIGHT, each from 1 to 4096"},
        {"--scan page.bmp --size 4097x10", "not '4097x10'"},
        {"--scan page.bmp --size 0x10", "not '0x10'"},
        // clang-format on
    };
    for (const ArgumentCase& each : cases) {
        SCOPED_TRACE(each.arguments);
        ExpectArgumentsRefused(RunIohost(IohostBuild(), each.arguments), "iohost", each.message);
    }
}

TEST(Iohost, HelpShowsTheUsageAndSucceeds) {
    const testing_support::ProgramOutput run = RunIohost(IohostBuild(), "--exec zz --help");
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ(0u, run.standard_output.find("usage:\n  iohost --exec HEX --expect N"));
    EXPECT_EQ("", run.standard_error);
}

TEST(Iohost, SaysSoWhenNoTransportModuleLiesBesideTheDll) {
    SimScenario folder(false);
    const testing_support::ProgramOutput run = folder.Iohost("--exec 49 --expect 65");
    EXPECT_EQ(NO_SCANNER, run.exit_code);
    EXPECT_EQ("iohost: no scanner found: no transport module beside IOManager.dll opened a port\n",
              run.standard_error);
}

// iohost imports IOManager.dll: without it the loader refuses to start the
// program, which ends with STATUS_DLL_NOT_FOUND (a Linux shell sees its low
// byte, 53) and prints nothing of its own.
TEST(Iohost, WithoutTheDllBesideItNeverStarts) {
    SimScenario folder;
    ASSERT_TRUE(::DeleteFileA(folder.LibraryPath().c_str()));
    const testing_support::ProgramOutput run = folder.Iohost("--exec 49 --expect 65");
    EXPECT_EQ(static_cast<unsigned long>(STATUS_DLL_NOT_FOUND), run.exit_code);
    EXPECT_EQ("", run.standard_output);
}

// The bytes of the hex dump that follows the line `heading` in `text`.
Bytes DumpAfter(const std::string& text, const std::string& heading) {
    std::istringstream lines(text.substr(text.find(heading) + heading.size()));
    Bytes bytes;
    std::string line;
    std::getline(lines, line);  // the rest of the heading line
    while (std::getline(lines, line) && line.compare(0, 2, "  ") == 0) {
        std::istringstream fields(line.substr(8, 48));
        unsigned value = 0;
        while (fields >> std::hex >> value) bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

TEST(Iohost, ExecRunsOneTransactionAndPrintsTheResponse) {
    SimScenario folder;
    const testing_support::ProgramOutput run = folder.Iohost("--exec 49 --expect 65");
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    EXPECT_EQ(DocumentedIdentifyResponse(),
              DumpAfter(run.standard_output, "response: 65 of 65 bytes"))
        << run.standard_output;
    EXPECT_NE(std::string::npos, run.standard_output.find("\nresult: done\n"));
}

// The pixels of a BMP file as the scanner sends them: rows from top to
// bottom, red-green-blue or grey, no padding.
Bytes ScannerPixelsOf(const Bytes& file, unsigned width, unsigned height, unsigned bits) {
    EXPECT_EQ('B', file.at(0));
    EXPECT_EQ('M', file.at(1));
    EXPECT_EQ(file.size(), sim::GetLittleEndian(&file.at(2), 4));
    EXPECT_EQ(width, sim::GetLittleEndian(&file.at(18), 4));
    EXPECT_EQ(height, sim::GetLittleEndian(&file.at(22), 4));
    EXPECT_EQ(bits, sim::GetLittleEndian(&file.at(28), 2));
    const unsigned long offset = sim::GetLittleEndian(&file.at(10), 4);
    const unsigned long stride = (width * (bits / 8) + 3) / 4 * 4;
    EXPECT_EQ(offset + stride * height, file.size());
    if (offset + stride * height > file.size()) return Bytes();
    return ScannerRowsOf(file.data() + offset, width, height, bits);
}

// A failed transaction still shows what came: here the status "no
// parameters set" of a READ IMAGE sent first.
TEST(Iohost, ExecShowsAFailedTransactionWithTheBytesThatCame) {
    SimScenario folder;
    const testing_support::ProgramOutput run = folder.Iohost("--exec 5201000000 --expect 2");
    EXPECT_EQ(FAILED, run.exit_code) << run.standard_error;
    EXPECT_EQ(
        "command: 5 bytes\n"
        "  0000  52 01 00 00 00                                   R....\n"
        "response: 1 of 2 bytes\n"
        "  0000  03                                               .\n"
        "result: failed\n",
        run.standard_output);
}

// The system's message for `code`, as iohost shows it: without a line break.
std::string MessageOf(DWORD code) {
    const std::string message = testing_support::SystemMessage(code);
    return message.substr(0, message.find_last_not_of("\r\n") + 1);
}

// The file is created before the scanner is opened: nothing is scanned.
TEST(Iohost, ScanIntoAFolderThatDoesNotExistIsAFileErrorBeforeTheScan) {
    SimScenario folder;
    const testing_support::ProgramOutput run = folder.Iohost("--scan missing\\page.bmp --size 8x8");
    EXPECT_EQ(FILE_ERROR, run.exit_code);
    EXPECT_EQ("iohost: cannot create missing\\page.bmp: " + MessageOf(ERROR_PATH_NOT_FOUND) + "\n",
              run.standard_error);
    EXPECT_EQ("", run.standard_output);
}

const char EARLIER_PAGE[] = "an earlier page";

// Whether the folder lists `path`: GetFileAttributesA fails for a link to a
// device under Wine.
bool Listed(const std::string& path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return true;
}

// The Linux device /dev/full fails every write with "no space left". ctest
// links it as the part of "full-disk\page.bmp" in the build folder before
// every run (the test sim_full_disk), since Wine cannot make such a link.
// iohost's removal of its failed part does not remove a link to a device
// under Wine: that a failed part goes is shown with a file of its own below.
TEST(Iohost, ScanToAFullDiskSaysWhyAndLeavesTheEarlierPageAsItWas) {
    const std::string page = testing_support::ProgramFolder() + "..\\full-disk\\page.bmp";
    const std::string part = page + ".part";
    if (!Listed(part)) GTEST_SKIP() << part << " is missing: ctest links it to /dev/full";
    testing_support::WriteFileBytes(page, EARLIER_PAGE);
    SimScenario folder;
    const testing_support::ProgramOutput run =
        folder.Iohost("--scan \"" + page + "\" --size 64x64");
    EXPECT_EQ(FILE_ERROR, run.exit_code);
    EXPECT_EQ("iohost: cannot write " + page + ": " + MessageOf(ERROR_DISK_FULL) + "\n",
              run.standard_error);
    EXPECT_NE(std::string::npos, run.standard_output.find("\nReceived ")) << run.standard_output;
    EXPECT_EQ(EARLIER_PAGE, testing_support::ReadFileBytes(page));
    ::DeleteFileA(page.c_str());
}

// A folder in the place of the page: the finished part cannot take its name.
TEST(Iohost, ScanWhosePageCannotTakeItsNameSaysWhyAndLeavesNoPart) {
    SimScenario folder;
    const std::string page = folder.PathOf("page.bmp");
    ASSERT_TRUE(::CreateDirectoryA(page.c_str(), NULL));
    const testing_support::ProgramOutput run = folder.Iohost("--scan page.bmp --size 8x8");
    ::RemoveDirectoryA(page.c_str());
    EXPECT_EQ(FILE_ERROR, run.exit_code);
    EXPECT_EQ(
        "iohost: cannot rename page.bmp.part to page.bmp: " + MessageOf(ERROR_ACCESS_DENIED) + "\n",
        run.standard_error);
    EXPECT_FALSE(Listed(folder.PathOf("page.bmp.part")));
}

// A scan that never comes to its end saves nothing: the part made before it
// goes, and an earlier page stays as it was.
TEST(Iohost, ScanWithoutAScannerLeavesNoPartAndTheEarlierPageAsItWas) {
    SimScenario folder(false);
    const std::string page = folder.TrackFile("page.bmp");
    testing_support::WriteFileBytes(page, EARLIER_PAGE);
    const testing_support::ProgramOutput run = folder.Iohost("--scan page.bmp --size 8x8");
    EXPECT_EQ(NO_SCANNER, run.exit_code) << run.standard_error;
    EXPECT_EQ(EARLIER_PAGE, testing_support::ReadFileBytes(page));
    EXPECT_FALSE(Listed(page + ".part"));
}

// Off a console the progress bar is not redrawn: a pipe or a file keeps
// every byte, and sixty redraws would pile up on one line. The bar is
// printed once, as it ends, on a line of its own.
TEST(Iohost, ScanOffAConsolePrintsTheProgressBarOnceWithItsFinalFigures) {
    const std::string final_bar =
        "\nScanning [########################################] 100%  30002 of 30002 bytes\n";
    SimScenario folder;
    folder.TrackFile("page.bmp");
    const std::string log = folder.TrackFile("scan.log");
    const testing_support::ProgramOutput piped = folder.Iohost("--scan page.bmp --size 100x100");
    // cmd.exe gives iohost the file itself as its standard output.
    const testing_support::ProgramOutput filed = testing_support::RunProgram(
        "cmd.exe /c iohost.exe --scan page.bmp --size 100x100 > scan.log", folder.Path().c_str());
    EXPECT_EQ(0u, filed.exit_code) << filed.standard_error;
    const std::string logged = testing_support::WithLineFeeds(testing_support::ReadFileBytes(log));
    for (const std::string& output : {piped.standard_output, logged}) {
        EXPECT_NE(std::string::npos, output.find(final_bar)) << output;
        EXPECT_EQ(output.find("Scanning ["), output.rfind("Scanning [")) << output;
        EXPECT_EQ(std::string::npos, output.find('\r')) << output;
    }
}

struct ScanCase {
    const char* arguments;
    unsigned width, height, bits;
    Lines report;  // the lines iohost prints besides its progress bar
};

TEST(Iohost, ScanSavesTheScannersPageAsABmpFile) {
    const ScanCase cases[] = {
        // Two bands, the empty read in the first: a band is one chunk of
        // 32768 bytes and two of 16384 read, and one of 16384 after the
        // retry; the commands go in chunks of 64 bytes.
        // clang-format off
        {"--size 200x150", 200, 150, 24,
         {"Scanning 200 x 150 pixels, 24 bits per pixel (90000 bytes)",
          "Received 90003 bytes in 7 chunks, sent 16 command bytes in 3 chunks, ",
          "Saved page.bmp: 200 x 150 pixels, 24-bit colour"}},
        // clang-format on
        // Rows padded by three bytes.
        // clang-format off
        {"--size 201x37 --grey", 201, 37, 8,
         {"Scanning 201 x 37 pixels, 8 bits per pixel (7437 bytes)",
          "Received 7439 bytes in 2 chunks, sent 11 command bytes in 2 chunks, ",
          "Saved page.bmp: 201 x 37 pixels, 8-bit grey"}},
        // clang-format on
    };
    for (const ScanCase& each : cases) {
        SCOPED_TRACE(each.arguments);
        SimScenario folder;
        const std::string bmp = folder.TrackFile("page.bmp");
        const testing_support::ProgramOutput run =
            folder.Iohost(std::string("--scan page.bmp ") + each.arguments);
        EXPECT_EQ(0u, run.exit_code) << run.standard_error;
        EXPECT_NE(
            std::string::npos,
            run.standard_output.find("Scanner: Quillorn SIM-1 simulated scanner, firmware 1.0.0\n"))
            << run.standard_output;
        for (const std::string& line : each.report)
            EXPECT_NE(std::string::npos, run.standard_output.find("\n" + line)) << line;

        std::ifstream file(bmp, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        EXPECT_FALSE(Listed(bmp + ".part"));
        EXPECT_TRUE(PageBytes(each.width, each.height, each.bits) ==
                    ScannerPixelsOf(bytes, each.width, each.height, each.bits));
    }
}

}  // namespace
