// The recorder in front of the scriptable fake module, driven directly as
// the manager drives a port: what the capture holds, that the host sees
// what the real port did, and the codes of a recorder that cannot forward.
#include <gtest/gtest.h>

#include "CaptureErrors.h"
#include "ReplayScenario.h"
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
};

TEST(Recorder, ThatCannotForwardMakesNoPortAndSaysWhy) {
    using testing_support::FakeVariant;
    const RefusalCase cases[] = {
        {"no settings file", "", FakeVariant::Normal, capture::ERROR_NO_SETTINGS},
        {"no Module", "[Record]\r\nCapture=x.iocap\r\n", FakeVariant::Normal,
         capture::ERROR_BAD_SETTINGS},
        {"itself as Module", "[Record]\r\nModule=QORUSB2.DLL\r\n", FakeVariant::Normal,
         capture::ERROR_BAD_SETTINGS},
        {"a missing module", "[Record]\r\nModule=gone.dll\r\n", FakeVariant::Normal,
         capture::ERROR_NO_FORWARDED_MODULE},
        {"a module without factory", "[Record]\r\nModule=real.dll\r\n", FakeVariant::WithoutFactory,
         capture::ERROR_NO_FORWARDED_FACTORY},
        {"a capture that cannot be made",
         "[Record]\r\nModule=real.dll\r\nCapture=missing\\x.iocap\r\n", FakeVariant::Normal,
         capture::ERROR_NO_CAPTURE},
    };
    for (const RefusalCase& each : cases) {
        SCOPED_TRACE(each.what);
        RecorderFolder folder(each.settings, each.real);
        EXPECT_EQ(each.error, FactoryRefusal(folder.PathOf("qorusb2.dll")));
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
