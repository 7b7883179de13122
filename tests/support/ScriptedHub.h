#ifndef TESTS_SUPPORT_SCRIPTEDHUB_H
#define TESTS_SUPPORT_SCRIPTEDHUB_H

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeHub.h"
#include "IOCallback.h"
#include "IOConfig.h"

namespace testing_support {

// How the fake port of one module name behaves. Defaults: the factory makes
// a port, Open and Close succeed, every Write and Read moves all it is asked.
struct PortScript {
    bool factory_makes_port = true;
    unsigned long factory_error = 0;  // last error left by a null factory
    bool open_result = true;
    unsigned long open_error = 0;  // last error left by a failed Open
    bool close_result = true;
    // Counts reported by the next Write/Read calls, in order; once used up,
    // a call moves its whole length. A count may exceed the length asked for,
    // to play a port that breaks its contract (only `length` bytes are
    // touched even then).
    std::deque<unsigned long> write_counts;
    std::deque<unsigned long> read_counts;
    // The bytes that reads deliver, consumed from the front.
    std::string read_source;
    // Every byte that writes took, in order.
    std::string written;
};

// One call on a fake module or port, or one event of the host's fakes.
struct Call {
    std::string who;   // module name, "config" or "callback:<name>"
    std::string what;  // "Factory", "Open", "Write", "Read", "Close", "Destroyed", "IsNetwork",
                       // "OnTransfer", "Sleep", and "Loaded", "Unloaded" while module loads
                       // are tracked
    const void* data = nullptr;  // Open: the configuration it was given
    unsigned long length = 0;
    unsigned long timeout = 0;
    unsigned long observed = 0;  // callbacks: *observed_size at the call, when watched

    // "qorusb2.dll Write 64 t=500", "qorusb2.dll Open", ...
    std::string Text() const;
};

// The hub of this test program: scripts the fake modules and journals every
// call made on them and on the host fakes below, in one order.
class ScriptedHub : public FakeHub {
public:
    // Forgets all scripts and the journal, and stops tracking module loads.
    void Reset();
    // While on, the journal also shows each fake module being loaded and
    // unloaded ("qorusb2.dll Loaded", "qorusb2.dll Unloaded").
    void TrackModuleLoads(bool on) { track_module_loads = on; }
    PortScript& Script(const std::string& module);
    std::vector<Call>& Journal() { return journal; }
    void Note(const Call& call) { journal.push_back(call); }
    // The journal as texts, for whole-sequence comparisons.
    std::vector<std::string> Texts() const;

    bool Factory(const char* module) override;
    bool Open(const char* module, IOConfig* config) override;
    bool Write(const char* module, const void* data, unsigned long length, unsigned long* done,
               unsigned long timeout) override;
    bool Read(const char* module, void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override;
    bool Close(const char* module) override;
    void Destroyed(const char* module) override;
    void Loaded(const char* module) override;
    void Unloaded(const char* module) override;

private:
    std::map<std::string, PortScript> scripts;
    std::vector<Call> journal;
    bool track_module_loads = false;
};

// The process-wide hub that the fake modules find through the exported
// "FakeTransportHub".
ScriptedHub& Hub();

// A host configuration that answers IsNetwork as told and journals the call.
class FakeConfig : public IOConfig {
public:
    explicit FakeConfig(bool network = false) : network(network) {}
    bool IsNetwork(int reserved_a, int reserved_b) override;
    bool network;
};

// A host progress callback that journals each call; when `observed_size` is
// set, the journal also records the value it points to at that moment.
class RecordingCallback : public IOCallback {
public:
    explicit RecordingCallback(std::string name) : name(std::move(name)) {}
    bool OnTransfer(const void* data, unsigned long count) override;
    std::string name;
    const unsigned long* observed_size = nullptr;
};

// A recording callback that also runs an action of the host once: on its
// first call after the action was given, or after `calls_before_action`
// further calls.
class ActingCallback : public RecordingCallback {
public:
    using RecordingCallback::RecordingCallback;
    bool OnTransfer(const void* data, unsigned long count) override;
    std::function<void()> action;
    int calls_before_action = 0;
};

}  // namespace testing_support

#endif
