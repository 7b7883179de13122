// The recorder in front of the scriptable fake module, driven directly as
// the manager drives a port: what the capture holds, that the host sees
// what the real port did, and the codes of a recorder that cannot forward.
#include <gtest/gtest.h>

#include "CaptureErrors.h"
#include "ReplayScenario.h"
#include "ChildProcess.h"
#include "ImportPatch.h"
#include "ScriptedHub.h"

using namespace replay_testing;

namespace {

const char REAL[] = "real.dll";

// A program folder with the recorder as qorusb2.dll and, unless told
// otherwise, the fake module renamed to real.dll and named in qorusb2.ini.
class RecorderFolder : public testing_support::ScenarioFolder {
public:
    explicit RecorderFolder(
        const std::string& settings = "[Record]\r\nModule=real.dll\r\n",
        testing_support::FakeVariant real = testing_support::FakeVariant::Normal) {
        testing_support::Hub().Reset();
        AddFile(RecorderBuild(), "qorusb2.dll");
        AddFile(testing_support::FakeModuleBuild(testing_support::USB, real), REAL);
        if (!settings.empty()) WriteFileBytes(TrackFile("qorusb2.ini"), settings);
        capture = TrackFile("qorusb2.iocap");
    }
    testing_support::PortScript& Real() { return testing_support::Hub().Script(REAL); }
    std::string Capture() const { return WithoutTimes(ReadFileBytes(capture)); }

    std::string capture;
};

const char HEADER[] =
    "iocapture 1\n"
    "# Device traffic of one port, recorded by qorusb2.dll forwarding to real.dll\n";

// Calls as a host makes them, each answered by the real port's script; the
// capture is read while the port is still open, with no Close and no
// destruction, so each record must be in the file as its call returns.
TEST(Recorder, RecordsEveryCallAsTheHostSawItAndAtOnce) {
    RecorderFolder folder;
    folder.Real().write_counts = {3, 0};
    folder.Real().read_counts = {33, 0};
    folder.Real().read_source = std::string(32, 'A') + "B";
    LoadedModule recorder(folder.PathOf("qorusb2.dll"));
    ASSERT_TRUE(recorder.Loaded());
    PortPointer port = recorder.NewPort();
    ASSERT_TRUE(port);
    testing_support::FakeConfig local;
    EXPECT_TRUE(port->Open(&local));

    unsigned long done = 99;
    const unsigned char command[] = {0x0a, 0x0b, 0x0c, 0x0d};
    EXPECT_TRUE(port->Write(command, 4, &done, 500));
    EXPECT_EQ(3u, done);
    ::SetLastError(1234);
    EXPECT_FALSE(port->Write(command + 3, 1, &done, 501));
    EXPECT_EQ(0u, done);
    EXPECT_EQ(1234u, ::GetLastError());
    unsigned char response[40] = {};
    EXPECT_TRUE(port->Read(response, 40, &done, 5000));
    EXPECT_EQ(33u, done);
    EXPECT_EQ(std::string(32, 'A') + "B", std::string(reinterpret_cast<char*>(response), 33));
    ::SetLastError(ERROR_SEM_TIMEOUT);
    EXPECT_FALSE(port->Read(response, 7, &done, 5001));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_SEM_TIMEOUT), ::GetLastError());

    const std::string a32 =
        "= 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 "
        "41 41 41\n";
    EXPECT_EQ(std::string(HEADER) +
                  "open at=T ms=T result=1\n"
                  "write at=T ms=T asked=4 timeout=500 done=3\n"
                  "= 0a 0b 0c 0d\n"
                  "write at=T ms=T asked=1 timeout=501 done=0 error=1234\n"
                  "= 0d\n"
                  "read at=T ms=T asked=40 timeout=5000 done=33\n" +
                  a32 +
                  "= 42\n"
                  "read at=T ms=T asked=7 timeout=5001 done=0 error=121\n",
              folder.Capture());
    // The real port took what the host gave.
    EXPECT_EQ("\x0a\x0b\x0c", testing_support::Hub().Script(REAL).written);

    EXPECT_TRUE(port->Close());
    EXPECT_NE(std::string::npos, folder.Capture().find("\nclose at=T ms=T result=1\n"));
}

TEST(Recorder, AFailedOpenKeepsTheRealPortsLastError) {
    RecorderFolder folder;
    folder.Real().open_result = false;
    folder.Real().open_error = ERROR_NOT_SUPPORTED;
    LoadedModule recorder(folder.PathOf("qorusb2.dll"));
    PortPointer port = recorder.NewPort();
    ASSERT_TRUE(port);
    testing_support::FakeConfig network(true);
    EXPECT_FALSE(port->Open(&network));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_NOT_SUPPORTED), ::GetLastError());
    port.reset();
    EXPECT_EQ(std::string(HEADER) + "open at=T ms=T result=0 error=50\n", folder.Capture());
    // The config reached the real port, and the real port was destroyed.
    const std::vector<std::string> journal = testing_support::Hub().Texts();
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), "real.dll Destroyed"));
}

struct RefusalCase {
    const char* what;
    std::string settings;  // empty: no settings file
    testing_support::FakeVariant real;
    unsigned long error;
    std::string message;  // on the debugger console; "<folder>" for the folder's path
};

TEST(Recorder, ThatCannotForwardMakesNoPortAndSaysWhy) {
    using testing_support::FakeVariant;
    const std::string module = "[Record]\r\nModule=real.dll\r\n";
    const std::string long_name(300, 'c');
    const std::string itself =
        "'<folder>qorusb2.ini' names the recorder itself in [Record] Module: '<folder>";
    // clang-format off
    const RefusalCase cases[] = {
        {"no settings file", "", FakeVariant::Normal, capture::ERROR_NO_SETTINGS,
         "Record: no settings file '<folder>qorusb2.ini'\n"},
        {"no Module", "[Record]\r\nCapture=x.iocap\r\n", FakeVariant::Normal, capture::ERROR_BAD_SETTINGS,
         "Record: '<folder>qorusb2.ini' names no module to forward to in [Record] Module\n"},
        {"itself as Module", "[Record]\r\nModule=QORUSB2.DLL\r\n", FakeVariant::Normal, capture::ERROR_BAD_SETTINGS,
         itself + "QORUSB2.DLL' is '<folder>qorusb2.dll'\n"},
        {"itself by another spelling", "[Record]\r\nModule=.\\qorusb2.dll\r\n", FakeVariant::Normal, capture::ERROR_BAD_SETTINGS,
         itself + ".\\qorusb2.dll' is '<folder>qorusb2.dll'\n"},
        {"itself without extension", "[Record]\r\nModule=qorusb2\r\n", FakeVariant::Normal, capture::ERROR_BAD_SETTINGS,
         itself + "qorusb2' is '<folder>qorusb2.dll'\n"},
        {"a missing module", "[Record]\r\nModule=gone.dll\r\n", FakeVariant::Normal, capture::ERROR_NO_FORWARDED_MODULE,
         "Record: cannot load the module '<folder>gone.dll' named in '<folder>qorusb2.ini' (error: 126)\n"},
        {"a module without factory", module, FakeVariant::WithoutFactory, capture::ERROR_NO_FORWARDED_FACTORY,
         "Record: the module '<folder>real.dll' exports no CreateDevicePort\n"},
        {"a capture that cannot be made", module + "Capture=missing\\x.iocap\r\n", FakeVariant::Normal, capture::ERROR_NO_CAPTURE,
         "Record: cannot create the capture '<folder>missing\\x.iocap' (error: 3)\n"},
        {"a capture name that does not fit", module + "Capture=" + long_name + "\r\n", FakeVariant::Normal, capture::ERROR_BAD_SETTINGS,
         "Record: '<folder>qorusb2.ini': [Record] Capture is too long (259 characters or more): '" + long_name.substr(0, 259) + "...'\n"},
        {"a capture path that does not fit", module + "Capture=" + long_name.substr(0, 250) + "\r\n", FakeVariant::Normal, capture::ERROR_BAD_SETTINGS,
         "Record: the path '<folder>" + long_name.substr(0, 250) + "' of [Record] Capture in '<folder>qorusb2.ini' is too long ("},
    };
    // clang-format on
    for (const RefusalCase& each : cases) {
        SCOPED_TRACE(each.what);
        RecorderFolder folder(each.settings, each.real);
        const SaidRefusal refusal = FactoryRefusalSaid(folder.PathOf("qorusb2.dll"));
        EXPECT_EQ(each.error, refusal.error);
        EXPECT_NE(std::string::npos, refusal.console.find(InFolder(each.message, folder.Path())))
            << refusal.console;
    }
}

TEST(Recorder, PassesOnTheRealFactorysRefusalWithItsCode) {
    RecorderFolder folder;
    folder.Real().factory_makes_port = false;
    folder.Real().factory_error = ERROR_DEVICE_NOT_CONNECTED;
    EXPECT_EQ(static_cast<unsigned long>(ERROR_DEVICE_NOT_CONNECTED),
              FactoryRefusal(folder.PathOf("qorusb2.dll")));
}

}  // namespace

namespace {

// The recorder's writes to its capture while the disk is full: the first
// takes half of what it was given, the next ones fail as the system does.
bool disk_full = false;
bool half_taken = false;
decltype(&::WriteFile) real_write_file = nullptr;

BOOL WINAPI WriteFileOnAFullDisk(HANDLE file, LPCVOID data, DWORD length, LPDWORD written,
                                 LPOVERLAPPED overlapped) {
    if (!disk_full) return real_write_file(file, data, length, written, overlapped);
    if (!half_taken) {
        half_taken = true;
        return real_write_file(file, data, length / 2, written, overlapped);
    }
    *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// A read whose record meets a full disk, then a read and a close after
// space came back. Exits with 0 when the host saw every call as the real
// port made it.
CHILD_SCENARIO(RecordOnAFullDisk) {
    testing_support::Hub().Reset();
    testing_support::PortScript& real = testing_support::Hub().Script(REAL);
    real.read_source = "abcdefgh";
    LoadedModule recorder(args.at(0));
    PortPointer port = recorder.NewPort();
    if (!port) return 1;
    testing_support::ImportPatch patch(recorder.Handle(), "kernel32.dll", "WriteFile",
                                       reinterpret_cast<const void*>(&WriteFileOnAFullDisk));
    real_write_file = patch.Original<decltype(&::WriteFile)>();
    testing_support::FakeConfig local;
    bool seen_right = patch.Applied() && port->Open(&local);
    const unsigned char command[] = {0x52, 0x01};
    unsigned long done = 0;
    seen_right &= port->Write(command, 2, &done, 500) && done == 2;
    disk_full = true;
    char response[4] = {};
    ::SetLastError(0);
    seen_right &= port->Read(response, 3, &done, 5000) && done == 3 && ::GetLastError() == 0 &&
                  std::string(response) == "abc";
    disk_full = false;
    seen_right &= port->Read(response, 3, &done, 5000) && done == 3 && port->Close();
    return seen_right ? 0 : 2;
}

// Every record up to the loss stays readable, and none after it is
// written, so that the capture never lacks a call in its middle.
TEST(Recorder, OnAFullDiskKeepsTheRecordsBeforeTheLossAndSaysWhy) {
    RecorderFolder folder;
    const odscapture::CaptureResult run =
        testing_support::RunChild("RecordOnAFullDisk", {folder.PathOf("qorusb2.dll")});
    EXPECT_EQ(0u, run.exit_code);
    std::string console;
    for (const std::string& text : run.strings) console += text;
    EXPECT_NE(std::string::npos,
              console.find("Record: cannot write the capture '" + folder.capture +
                           "' (error: 112): the recording stops; the capture "
                           "keeps the calls before this read\n"))
        << console;
    EXPECT_EQ(std::string(HEADER) +
                  "open at=T ms=T result=1\n"
                  "write at=T ms=T asked=2 timeout=500 done=2\n"
                  "= 52 01\n",
              folder.Capture());
}

}  // namespace
