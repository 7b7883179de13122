// What a host that misuses the DLL sees: a progress callback that closes
// the manager inside Execute, a second object beside an open one, and a
// trace while another process is stuck holding the log file's append lock.
// Each runs in a child process, so that a crash fails its test alone; the
// parent checks the whole trace, the journal of the port and callbacks
// since the first Open, and the results.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <initializer_list>
#include <ostream>
#include <thread>

#include "CaseTables.h"
#include "ChildProcess.h"
#include "QuillornFolder.h"
#include "Stopwatch.h"
#include "TraceRun.h"
#include "services/win/PrintingPolicyFile.h"

using testing_support::ActingCallback;
using testing_support::FakeConfig;
using testing_support::Hub;
using testing_support::ManagerUnderTest;
using testing_support::USB;

namespace trace_tests {
namespace {

const unsigned char COMMAND_BYTE = 0x5a;
const char RESPONSE_BYTE = 0x52;

// " 5a" for each of `count` command bytes, " 52" for each response byte.
std::string Repeated(const char* hex, unsigned long count) {
    std::string text;
    for (unsigned long i = 0; i < count; ++i) text += hex;
    return text;
}
std::string Command(unsigned long count) { return Repeated(" 5a", count); }
std::string Response(unsigned long count) { return Repeated(" 52", count); }

// The journal of one module, each event a line.
std::string On(const std::string& module, std::initializer_list<const char*> events) {
    std::string journal;
    for (const char* event : events) journal += module + " " + event + "\n";
    return journal;
}

const std::string PORT_CLOSED = On(USB, {"Close", "Destroyed", "Unloaded"});

// A child's traced run with a manager open on a port of the fake
// "qorusb2.dll", whose reads deliver RESPONSE_BYTE. The journal starts with
// the result of the Open, and shows module loads.
class OpenManagerRun {
public:
    OpenManagerRun() : manager(run.library) {
        run.folder.AddModule(USB);
        Hub().Script(USB).read_source = std::string(256, RESPONSE_BYTE);
        Hub().TrackModuleLoads(true);
        opened = manager.Open(&local);
        Hub().Journal().clear();
        run.Note(std::string("Open ") + (opened ? "1" : "0"));
    }

    // The child's exit code, 6 when the Open failed. The manager is
    // destroyed first, so that its lines come before the journal.
    int Finish() {
        manager.Destroy();
        return opened ? run.Finish() : 6;
    }

    TracedRun run;
    FakeConfig local;
    ManagerUnderTest manager;
    bool opened = false;
};

// Runs Execute on `command_size` command bytes with `expected` response
// bytes and notes its result and the response size.
void NoteExecute(TracedRun& run, ManagerUnderTest& manager, unsigned long command_size,
                 unsigned long expected) {
    std::vector<unsigned char> command(command_size, COMMAND_BYTE);
    std::vector<unsigned char> response(expected + 1);
    unsigned long response_size = expected;
    const bool done =
        manager.Execute(command.data(), command_size, response.data(), &response_size);
    run.Note(std::string("Execute ") + (done ? "1" : "0") +
             " size=" + std::to_string(response_size));
}

// The lines of a transaction of 4 command bytes and 2 response bytes, each
// moved in one call.
const Lines SMALL_TRANSACTION = {"Execute: [4 bytes:" + Command(4) + "], expected 2 bytes response",
                                 "Execute: written 4 bytes (spent 10 ms)",
                                 "Execute: written 4 of 4 bytes (spent 30 ms)",
                                 "Execute: read 2 bytes (spent 10 ms)",
                                 "Execute: read 2 of 2 bytes (spent 30 ms)",
                                 "Execute: done [2 bytes:" + Response(2) + "]"};
const std::string SMALL_TRANSACTION_CALLS = On(USB, {"Write 4 t=500", "Read 2 t=5000"});

// --- A callback that closes the manager inside Execute ---------------------

// What the host's callback does to its own manager.
enum class Act { Close, FailingOpen };

struct CancelCase {
    const char* name;
    unsigned long command_size;
    unsigned long expected;
    unsigned long write_chunk;  // 0: no write callback
    unsigned long read_chunk;   // 0: no read callback
    int acting_call;            // the callback's call, counted from 1 over both directions
    Act act;
    Lines lines;          // those of Execute, the act's own among them
    std::string journal;  // of Execute
};

const Lines FAILED_REOPEN = {
    "Close", "Open: local", "Open: can't load module '{F}qordm2_64.dll' (error: 126)",
    "Open: can't open port by '{F}qorusb2.dll' (error: 4321)", "Open: device not found!"};

// Each port call takes TICK_STEP (10 ms); a phase 10 ms for each of its
// readings after the first. A phase that finds the port gone before a call
// ends there as failed, without a call of its own.
const std::vector<CancelCase>& CancelCases() {
    static const std::vector<CancelCase> cases = {
        {"CloseAfterTheFirstWriteChunk",
         30,
         2,
         10,
         0,
         1,
         Act::Close,
         {"Execute: [30 bytes:" + Command(30) + "], expected 2 bytes response",
          "Execute: written 10 bytes (spent 10 ms)", "Close",
          "Execute: written 10 of 30 bytes (spent 30 ms)", "Execute: failed [0 bytes:]!"},
         On(USB, {"Write 10 t=500"}) + "callback:host OnTransfer 10\n" + PORT_CLOSED +
             "result Execute 0 size=0\n"},
        {"FailingOpenAfterTheFirstWriteChunk", 30, 2, 10, 0, 1, Act::FailingOpen,
         Lines{"Execute: [30 bytes:" + Command(30) + "], expected 2 bytes response",
               "Execute: written 10 bytes (spent 10 ms)"} +
             FAILED_REOPEN +
             Lines{"Execute: written 10 of 30 bytes (spent 30 ms)", "Execute: failed [0 bytes:]!"},
         On(USB, {"Write 10 t=500"}) + "callback:host OnTransfer 10\n" + PORT_CLOSED +
             "config IsNetwork\n" +
             On(USB, {"Loaded", "Factory", "Open", "Destroyed", "Unloaded"}) +
             "result Execute 0 size=0\n"},
        {"CloseInTheReadPhase",
         4,
         10,
         0,
         4,
         1,
         Act::Close,
         {"Execute: [4 bytes:" + Command(4) + "], expected 10 bytes response",
          "Execute: written 4 bytes (spent 10 ms)", "Execute: written 4 of 4 bytes (spent 30 ms)",
          "Execute: read 4 bytes (spent 10 ms)", "Close",
          "Execute: read 4 of 10 bytes (spent 30 ms)",
          "Execute: failed [4 bytes:" + Response(4) + "]!"},
         On(USB, {"Write 4 t=500", "Read 4 t=5000"}) + "callback:host OnTransfer 4\n" +
             PORT_CLOSED + "result Execute 0 size=4\n"},
        {"CloseOnTheLastWriteChunkWithAResponseExpected",
         20,
         2,
         10,
         0,
         2,
         Act::Close,
         {"Execute: [20 bytes:" + Command(20) + "], expected 2 bytes response",
          "Execute: written 10 bytes (spent 10 ms)", "Execute: written 10 bytes (spent 10 ms)",
          "Close", "Execute: written 20 of 20 bytes (spent 50 ms)",
          "Execute: read 0 of 2 bytes (spent 10 ms)", "Execute: failed [0 bytes:]!"},
         On(USB, {"Write 10 t=500"}) + "callback:host OnTransfer 10\n" +
             On(USB, {"Write 10 t=500"}) + "callback:host OnTransfer 10\n" + PORT_CLOSED +
             "result Execute 0 size=0\n"},
    };
    return cases;
}

CHILD_SCENARIO(CallbackCancels) {
    const CancelCase* c = args.empty() ? nullptr : testing_support::FindRow(CancelCases(), args[0]);
    if (c == nullptr) return 7;
    OpenManagerRun open;
    ActingCallback host("host");
    if (c->write_chunk != 0) open.manager.SetWriteCallback(&host, c->write_chunk);
    if (c->read_chunk != 0) open.manager.SetReadCallback(&host, c->read_chunk);
    host.calls_before_action = c->acting_call - 1;
    host.action = [&] {
        if (c->act == Act::Close) {
            open.manager.Close();
            return;
        }
        Hub().Script(USB).open_result = false;
        Hub().Script(USB).open_error = 4321;
        open.manager.Open(&open.local);
    };
    NoteExecute(open.run, open.manager, c->command_size, c->expected);
    return open.Finish();
}

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class CallbackThatCancels : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CallbackThatCancels, EndsTheTransactionAsFailedWithNoCallThroughTheLostPort) {
    const CancelCase& c = GetParam();
    const TraceCapture capture = RunTraced("CallbackCancels", LOG_TO_FILE, {c.name});
    Lines setters;
    if (c.write_chunk != 0)
        setters.push_back("SetWriteCallback: 0x{CALLBACK}, " + std::to_string(c.write_chunk));
    if (c.read_chunk != 0)
        setters.push_back("SetReadCallback: 0x{CALLBACK}, " + std::to_string(c.read_chunk));
    ExpectTrace(capture, WithCallbackAddressOf(capture, NEW_MANAGER + OPEN_LINES + setters +
                                                            c.lines + Lines{"~IOManager"}));
    EXPECT_EQ("result Open 1\n" + c.journal, capture.journal);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallbackThatCancels, ::testing::ValuesIn(CancelCases()),
                         testing_support::RowName());

// --- A second IOManager beside an open one ------------------------------------

// A throw-away object, and a copy of the open one, both destroyed while it
// is open: neither closes its port or unloads its module.
CHILD_SCENARIO(OtherObjectsDestroyedWhileOneIsOpen) {
    OpenManagerRun open;
    { ManagerUnderTest throw_away(open.run.library); }
    alignas(IOManager) unsigned char copy[sizeof(IOManager)];
    memcpy(copy, &open.manager.Fields(), sizeof(IOManager));
    open.run.library.destruct(reinterpret_cast<IOManager*>(copy));
    NoteExecute(open.run, open.manager, 4, 2);
    return open.Finish();
}

TEST(SecondManager, DestroyedBesideAnOpenOneTouchesNothingOfIt) {
    const TraceCapture capture = RunTraced("OtherObjectsDestroyedWhileOneIsOpen", LOG_TO_FILE);
    ExpectTrace(capture, NEW_MANAGER + OPEN_LINES + NEW_MANAGER +
                             Lines{"~IOManager", "~IOManager"} + SMALL_TRANSACTION +
                             Lines{"~IOManager", "Close"});
    EXPECT_EQ(
        "result Open 1\n" + SMALL_TRANSACTION_CALLS + "result Execute 1 size=2\n" + PORT_CLOSED,
        capture.journal);
}

// A second object cannot open while the first is open, and its Close then
// closes nothing; once the first has closed, the second opens.
CHILD_SCENARIO(SecondObjectOpensWhileOneIsOpen) {
    OpenManagerRun first;
    ManagerUnderTest second(first.run.library);
    TracedRun& run = first.run;
    run.Note(std::string("second Open ") + (second.Open(&first.local) ? "1" : "0"));
    run.Note(std::string("second Close ") + (second.Close() ? "1" : "0"));
    NoteExecute(run, first.manager, 4, 2);
    run.Note(std::string("first Close ") + (first.manager.Close() ? "1" : "0"));
    run.Note(std::string("second Open ") + (second.Open(&first.local) ? "1" : "0"));
    second.Destroy();
    return first.Finish();
}

TEST(SecondManager, OpenFailsWhileAnotherIsOpenAndItsCloseTouchesNothing) {
    const TraceCapture capture = RunTraced("SecondObjectOpensWhileOneIsOpen", LOG_TO_FILE);
    ExpectTrace(capture, NEW_MANAGER + OPEN_LINES + NEW_MANAGER +
                             Lines{"Open: another IOManager is open"} + SMALL_TRANSACTION +
                             Lines{"Close"} + OPEN_LINES +
                             Lines{"~IOManager", "Close", "~IOManager"});
    EXPECT_EQ("result Open 1\nresult second Open 0\nresult second Close 1\n" +
                  SMALL_TRANSACTION_CALLS + "result Execute 1 size=2\n" + PORT_CLOSED +
                  "result first Close 1\nconfig IsNetwork\n" +
                  On(USB, {"Loaded", "Factory", "Open"}) + "result second Open 1\n" + PORT_CLOSED,
              capture.journal);
}

// --- Beside a process stuck holding the log file's append lock -----------------

const char HOLDS_LOCK_EVENT[] = "Local\\QuillornTest.StuckLogWriterHolds.";
const char RELEASE_LOCK_EVENT[] = "Local\\QuillornTest.StuckLogWriterReleases.";

// Takes the log file's append lock and keeps it, without writing, as a
// writer stopped at a breakpoint in the middle of a line does, until the
// event args[1] (at most 30 s); tells that it holds it by the event args[0].
CHILD_SCENARIO(HoldLogAppendLock) {
    if (args.size() != 2) return 7;
    char name[printing_policy_file::APPEND_LOCK_NAME_SIZE];
    printing_policy_file::MakeAppendLockName(testing_support::QuillornFolder::LogPath().c_str(),
                                             name);
    const HANDLE lock = ::CreateMutexA(NULL, FALSE, name);
    const HANDLE holds = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, args[0].c_str());
    const HANDLE release = ::OpenEventA(SYNCHRONIZE, FALSE, args[1].c_str());
    if (lock == NULL || holds == NULL || release == NULL) return 8;
    if (::WaitForSingleObject(lock, 5000) != WAIT_OBJECT_0) return 6;
    ::SetEvent(holds);
    const bool released = ::WaitForSingleObject(release, 30000) == WAIT_OBJECT_0;
    ::ReleaseMutex(lock);
    return released ? 0 : 5;
}

// A second process that holds the append lock from its construction (once
// Holding() said so) until End().
class StuckLogWriter {
public:
    StuckLogWriter()
        : holds_name(HOLDS_LOCK_EVENT + std::to_string(::GetCurrentProcessId())),
          release_name(RELEASE_LOCK_EVENT + std::to_string(::GetCurrentProcessId())),
          holds(::CreateEventA(NULL, TRUE, FALSE, holds_name.c_str())),
          release(::CreateEventA(NULL, TRUE, FALSE, release_name.c_str())),
          writer([this] {
              exit_code = testing_support::RunChild("HoldLogAppendLock", {holds_name, release_name})
                              .exit_code;
          }) {}
    ~StuckLogWriter() {
        End();
        ::CloseHandle(holds);
        ::CloseHandle(release);
    }
    StuckLogWriter(const StuckLogWriter&) = delete;
    StuckLogWriter& operator=(const StuckLogWriter&) = delete;

    bool Holding() const { return ::WaitForSingleObject(holds, 10000) == WAIT_OBJECT_0; }

    // Lets the writer move on and waits for its end. Its exit code: 0 when
    // it held the lock until then.
    unsigned long End() {
        if (writer.joinable()) {
            ::SetEvent(release);
            writer.join();
        }
        return exit_code;
    }

private:
    const std::string holds_name;
    const std::string release_name;
    const HANDLE holds;
    const HANDLE release;
    unsigned long exit_code = 99;
    std::thread writer;
};

// A new manager, Open, a setter and a small transaction, timed by the test
// program's own clock (the DLL's is scripted) from the loading of the DLL.
CHILD_SCENARIO(TransactionBesideAStuckLogWriter) {
    const testing_support::Stopwatch watch;
    OpenManagerRun open;
    open.manager.SetTimeouts(100, 200);
    NoteExecute(open.run, open.manager, 4, 2);
    open.manager.Destroy();
    const unsigned long spent = watch.ElapsedMs();
    const DWORD bound = printing_policy_file::APPEND_LOCK_TIMEOUT_MS;
    open.run.Note(spent + 20 >= bound ? "waited for the lock" : "never waited for the lock");
    open.run.Note(spent < 1000 ? "within a second" : "took " + std::to_string(spent) + " ms");
    return open.Finish();
}

TEST(StuckLogWriter, CostsASmallTransactionOneShortWaitAndNoLine) {
    StuckLogWriter writer;
    ASSERT_TRUE(writer.Holding());
    const TraceCapture capture = RunTraced("TransactionBesideAStuckLogWriter", LOG_TO_FILE);
    EXPECT_EQ(0u, writer.End());
    ExpectTrace(capture, NEW_MANAGER + OPEN_LINES + Lines{"SetTimeouts: 100, 200"} +
                             SMALL_TRANSACTION + Lines{"~IOManager", "Close"});
    EXPECT_EQ((Lines{"Open 1", "Execute 1 size=2", "waited for the lock", "within a second"}),
              Results(capture));
}

}  // namespace
}  // namespace trace_tests
