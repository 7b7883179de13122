// The trace lines of the manager's life: construction, the setters, Open
// with each way a module can fail, Close and destruction.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <optional>
#include <ostream>
#include <string.h>

#include "CaseTables.h"
#include "ChildProcess.h"
#include "TraceRun.h"

using testing_support::FakeConfig;
using testing_support::FakeVariant;
using testing_support::Hub;
using testing_support::ImportPatch;
using testing_support::ManagerUnderTest;

namespace trace_tests {
namespace {

std::string Flag(bool value) { return value ? "1" : "0"; }

// --- A manager's life without a transaction --------------------------------

CHILD_SCENARIO(ManagerLife) {
    TracedRun run;
    { ManagerUnderTest never_opened(run.library); }
    run.folder.AddModule("qorusb2.dll");
    FakeConfig local;
    {
        ManagerUnderTest manager(run.library);
        run.Note("Open " + Flag(manager.Open(&local)));
        run.Note("Open " + Flag(manager.Open(&local)));
        run.Note("Close " + Flag(manager.Close()));
        run.Note("Close " + Flag(manager.Close()));
        run.Note("Open " + Flag(manager.Open(&local)));
    }
    return run.Finish();
}

TEST(TraceOfManagerLife, CloseIsTracedOnlyWhenAPortExistsAndOpenBeginsWithIt) {
    const TraceCapture capture = RunTraced("ManagerLife", LOG_TO_FILE);
    ExpectTrace(capture, NEW_MANAGER + Lines{"~IOManager"} + NEW_MANAGER + OPEN_LINES +
                             Lines{"Close"} + OPEN_LINES + Lines{"Close"} + OPEN_LINES +
                             Lines{"~IOManager", "Close"});
    EXPECT_EQ((Lines{"Open 1", "Open 1", "Close 1", "Close 1", "Open 1"}), Results(capture));
}

// --- Setters, and the operations that write no line --------------------------

// Callbacks at an address above 4 GiB whose low 32 bits have leading zeros.
const uintptr_t HIGH_CALLBACKS = 0x0000012300100000ull;

class SilentCallback : public IOCallback {
public:
    bool OnTransfer(const void*, unsigned long) override { return true; }
};

CHILD_SCENARIO(SettersAndUntracedOperations) {
    TracedRun run;
    void* high = ::VirtualAlloc(reinterpret_cast<void*>(HIGH_CALLBACKS), 4096,
                                MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (high != reinterpret_cast<void*>(HIGH_CALLBACKS)) return 8;
    IOCallback* write_callback = new (high) SilentCallback;
    IOCallback* read_callback = new (static_cast<char*>(high) + 0x40) SilentCallback;
    run.folder.AddModule("qorusb2.dll");
    FakeConfig local;
    {
        ManagerUnderTest manager(run.library);
        manager.SetTimeouts(0xFFFFFFFFul, 7000);
        manager.SetWriteCallback(write_callback, 0x80000000ul);
        manager.SetReadCallback(read_callback, 0);
        unsigned char buffer[4] = {1, 2, 3, 4};
        unsigned long size = sizeof buffer;
        // Without a port nothing is traced, the transaction included...
        run.Note("Execute " + Flag(manager.Execute(buffer, 4, buffer, &size)));
        run.Note("Write " + std::to_string(manager.Write(buffer, 4)));
        run.Note("Read " + std::to_string(manager.Read(buffer, 4)));
        run.Note("ExecuteEP0 " + Flag(manager.ExecuteEP0(1, 2, 3, 4, buffer, &size)));
        // ...and with one the raw operations still write no line.
        run.Note("Open " + Flag(manager.Open(&local)));
        run.Note("Write " + std::to_string(manager.Write(buffer, 4)));
        run.Note("Read " + std::to_string(manager.Read(buffer, 4)));
        run.Note("ExecuteEP0 " + Flag(manager.ExecuteEP0(1, 2, 3, 4, buffer, &size)));
    }
    ::VirtualFree(high, 0, MEM_RELEASE);
    return run.Finish();
}

TEST(TraceOfSetters, ShowValuesAsSignedNumbersAndCallbacksByTheirLow32Bits) {
    const TraceCapture capture = RunTraced("SettersAndUntracedOperations", LOG_TO_FILE);
    ASSERT_NE(8u, capture.exit_code) << "no memory at the high address";
    ExpectTrace(capture,
                NEW_MANAGER +
                    Lines{"SetTimeouts: -1, 7000", "SetWriteCallback: 0x100000, -2147483648",
                          "SetReadCallback: 0x100040, 0"} +
                    OPEN_LINES + Lines{"~IOManager", "Close"});
    // The raw operations did reach the port, untraced.
    EXPECT_NE(std::string::npos,
              capture.journal.find("qorusb2.dll Write 4 t=4294967295\nresult Write 4\n"
                                   "qorusb2.dll Read 4 t=7000\nresult Read 4\n"));
}

// --- Open -----------------------------------------------------------------------

// A module in the run's folder and how its fake behaves.
struct ModuleSetup {
    const char* file_name;
    FakeVariant variant;
    bool makes_port;
    unsigned long factory_error;
    bool opens;
    unsigned long open_error;
};

ModuleSetup Working(const char* file_name) {
    return {file_name, FakeVariant::Normal, true, 0, true, 0};
}

// What GetModuleFileNameA tells Open about the library's own path.
enum class OwnPath { Real, Unavailable, WithoutBackslash };

struct OpenCase {
    const char* name;
    bool network;
    OwnPath own_path;
    std::vector<ModuleSetup> modules;
    Lines lines;               // those of Open
    size_t folder_length = 0;  // 0: a folder of the usual length
};

// A folder whose path leaves room for "qorusb2.dll" and not for
// "qordm2_64.dll" within MAX_PATH; the library there is "IOM.dll".
const size_t FULL_FOLDER = MAX_PATH - 1 - strlen("qorusb2.dll");

const std::vector<OpenCase>& OpenCases() {
    static const std::vector<OpenCase> cases = {
        // clang-format off
        {"FirstLocalModuleOpens", false, OwnPath::Real,
         {Working("qordm2_64.dll"), Working("qorusb2.dll")},
         {"Open: local", "Open: port opened by '{F}qordm2_64.dll'"}},
        {"FirstLocalModuleMissing", false, OwnPath::Real, {Working("qorusb2.dll")},
         {"Open: local", "Open: can't load module '{F}qordm2_64.dll' (error: 126)",
          "Open: port opened by '{F}qorusb2.dll'"}},
        {"NoFactoryThenNoPort", false, OwnPath::Real,
         {{"qordm2_64.dll", FakeVariant::WithoutFactory, true, 0, true, 0},
          {"qorusb2.dll", FakeVariant::Normal, false, 1234, true, 0}},
         {"Open: local", "Open: can't get proc address in '{F}qordm2_64.dll' (error: 127)",
          "Open: can't get port by '{F}qorusb2.dll' (error: 1234)", "Open: device not found!"}},
        {"PortRefusesToOpenThenModuleMissing", false, OwnPath::Real,
         {{"qordm2_64.dll", FakeVariant::Normal, true, 0, false, 4321}},
         {"Open: local", "Open: can't open port by '{F}qordm2_64.dll' (error: 4321)",
          "Open: can't load module '{F}qorusb2.dll' (error: 126)", "Open: device not found!"}},
        {"NetworkModuleOpens", true, OwnPath::Real, {Working("qornw2_64.dll")},
         {"Open: network", "Open: port opened by '{F}qornw2_64.dll'"}},
        {"NetworkModuleMissing", true, OwnPath::Real, {Working("qordm2_64.dll")},
         {"Open: network", "Open: can't load module '{F}qornw2_64.dll' (error: 126)",
          "Open: device not found!"}},
        // clang-format on
        // The first name does not fit: the path tried is shown as it was cut.
        // clang-format off
        {"FirstLocalModulePathTooLong", false, OwnPath::Real,
         {Working("qordm2_64.dll"), Working("qorusb2.dll")},
         {"Open: local", "Open: can't load module '{F}qordm2_64.d' (error: 206)",
          "Open: port opened by '{F}qorusb2.dll'"},
         FULL_FOLDER},
        {"OwnPathUnavailable", false, OwnPath::Unavailable, {Working("qordm2_64.dll")},
         {"Open: local", "Open: can't get module name (error: 5)", "Open: device not found!"}},
        {"OwnPathWithoutBackslash", false, OwnPath::WithoutBackslash, {Working("qordm2_64.dll")},
         {"Open: local", "Open: non-full module name 'IOManager.dll'", "Open: device not found!"}},
        // clang-format on
    };
    return cases;
}

OwnPath own_path_answer;

DWORD WINAPI AnsweredModuleFileName(HMODULE, LPSTR buffer, DWORD size) {
    if (own_path_answer == OwnPath::Unavailable) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    lstrcpynA(buffer, "IOManager.dll", static_cast<int>(size));
    return static_cast<DWORD>(strlen(buffer));
}

// Every unload of a module leaves an error code of its own, so that a line
// whose code was read after the module was unloaded would show it.
const DWORD ERROR_LEFT_BY_UNLOAD = 0x5A5A;
BOOL(WINAPI* real_free_library)(HMODULE) = nullptr;

BOOL WINAPI UnloadLeavingError(HMODULE module) {
    const BOOL result = real_free_library(module);
    ::SetLastError(ERROR_LEFT_BY_UNLOAD);
    return result;
}

CHILD_SCENARIO(OpenOnce) {
    const OpenCase* c = args.empty() ? nullptr : testing_support::FindRow(OpenCases(), args[0]);
    if (c == nullptr) return 7;
    TracedRun run(c->folder_length != 0 ? "IOM.dll" : "IOManager.dll", c->folder_length);
    if (c->folder_length != 0 && run.folder.Path().size() != c->folder_length) return 5;
    for (const ModuleSetup& module : c->modules) {
        run.folder.AddModule(module.file_name, module.variant);
        testing_support::PortScript& script = Hub().Script(module.file_name);
        script.factory_makes_port = module.makes_port;
        script.factory_error = module.factory_error;
        script.open_result = module.opens;
        script.open_error = module.open_error;
    }
    FakeConfig config(c->network);
    ImportPatch unload(run.library.Handle(), "kernel32.dll", "FreeLibrary",
                       reinterpret_cast<const void*>(&UnloadLeavingError));
    if (!unload.Applied()) return 9;
    real_free_library = unload.Original<BOOL(WINAPI*)(HMODULE)>();
    {
        ManagerUnderTest manager(run.library);
        // Only Open is told a different path: the module logger found its
        // own way when the manager was made.
        own_path_answer = c->own_path;
        std::optional<ImportPatch> own_path;
        if (c->own_path != OwnPath::Real) {
            own_path.emplace(run.library.Handle(), "kernel32.dll", "GetModuleFileNameA",
                             reinterpret_cast<const void*>(&AnsweredModuleFileName));
            if (!own_path->Applied()) return 9;
        }
        run.Note("Open " + Flag(manager.Open(&config)));
    }
    return run.Finish();
}

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class TraceOfOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(TraceOfOpen, NamesEveryModuleTriedAndWhyItFailed) {
    const OpenCase& c = GetParam();
    const bool opened = c.lines.back() != "Open: device not found!";
    const TraceCapture capture = RunTraced("OpenOnce", LOG_TO_FILE, {c.name});
    // Destroying the manager closes the port of a successful Open only.
    const Lines end = opened ? Lines{"~IOManager", "Close"} : Lines{"~IOManager"};
    ExpectTrace(capture, NEW_MANAGER + c.lines + end);
    EXPECT_EQ(Lines{"Open " + Flag(opened)}, Results(capture));
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceOfOpen, ::testing::ValuesIn(OpenCases()),
                         testing_support::RowName());

}  // namespace
}  // namespace trace_tests
