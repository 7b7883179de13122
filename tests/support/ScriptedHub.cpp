/*
 * Answers the calls of the fake modules from scripts and records them. Factory and the port
 * operations first add a journal entry, then look up the script under the module's name and return
 * what it says. The host fakes write to the same journal through Hub(), so calls from both sides
 * stand in one order.
 */
#include "ScriptedHub.h"

#include <windows.h>

#include <algorithm>
#include <string.h>

namespace testing_support {
namespace {

// Takes the next scripted count off the queue, or the full length once the queue is empty. A
// queued zero makes the Write or Read return false.
unsigned long NextCount(std::deque<unsigned long>& counts, unsigned long length) {
    if (counts.empty()) return length;
    const unsigned long count = counts.front();
    counts.pop_front();
    return count;
}

}  // namespace

std::string Call::Text() const {
    std::string text = who + " " + what;
    if (what == "Write" || what == "Read")
        text += " " + std::to_string(length) + " t=" + std::to_string(timeout);
    else if (what == "OnTransfer" || what == "Sleep")
        text += " " + std::to_string(length);
    return text;
}

void ScriptedHub::Reset() {
    scripts.clear();
    journal.clear();
    track_module_loads = false;
}

// A name not seen before gets a script with the defaults. The reference stays valid while other
// scripts are added, until Reset clears the map.
PortScript& ScriptedHub::Script(const std::string& module) { return scripts[module]; }

std::vector<std::string> ScriptedHub::Texts() const {
    std::vector<std::string> texts;
    for (const Call& call : journal) texts.push_back(call.Text());
    return texts;
}

bool ScriptedHub::Factory(const char* module) {
    journal.push_back({module, "Factory"});
    PortScript& script = Script(module);
    // Set after the journal entry and the lookup, since their allocations could change the last
    // error.
    if (!script.factory_makes_port) ::SetLastError(script.factory_error);
    return script.factory_makes_port;
}

bool ScriptedHub::Open(const char* module, IOConfig* config) {
    journal.push_back({module, "Open", config});
    PortScript& script = Script(module);
    if (!script.open_result) ::SetLastError(script.open_error);
    return script.open_result;
}

bool ScriptedHub::Write(const char* module, const void* data, unsigned long length,
                        unsigned long* done, unsigned long timeout) {
    journal.push_back({module, "Write", data, length, timeout});
    PortScript& script = Script(module);
    const unsigned long count = NextCount(script.write_counts, length);
    // With length 64 and a queued count of 80, 64 bytes are kept while 80 is reported.
    script.written.append(static_cast<const char*>(data), std::min(count, length));
    *done = count;
    return count != 0;
}

bool ScriptedHub::Read(const char* module, void* buffer, unsigned long length, unsigned long* done,
                       unsigned long timeout) {
    journal.push_back({module, "Read", buffer, length, timeout});
    PortScript& script = Script(module);
    const unsigned long count = NextCount(script.read_counts, length);
    // With count 50, length 64 and 20 source bytes left, 20 are copied and consumed but 50 is
    // reported; the rest of the buffer stays untouched.
    const size_t copied = std::min<size_t>(std::min(count, length), script.read_source.size());
    memcpy(buffer, script.read_source.data(), copied);
    script.read_source.erase(0, copied);
    *done = count;
    return count != 0;
}

bool ScriptedHub::Close(const char* module) {
    journal.push_back({module, "Close"});
    return Script(module).close_result;
}

void ScriptedHub::Destroyed(const char* module) { journal.push_back({module, "Destroyed"}); }

void ScriptedHub::Loaded(const char* module) {
    if (track_module_loads) journal.push_back({module, "Loaded"});
}

void ScriptedHub::Unloaded(const char* module) {
    if (track_module_loads) journal.push_back({module, "Unloaded"});
}

ScriptedHub& Hub() {
    static ScriptedHub hub;
    return hub;
}

bool FakeConfig::IsNetwork(int reserved_a, int reserved_b) {
    Call call{"config", "IsNetwork"};
    // Nonzero when either argument is; Text leaves it out, so a test has to look at the Call
    // itself.
    call.length = static_cast<unsigned long>(reserved_a | reserved_b);
    Hub().Note(call);
    return network;
}

bool RecordingCallback::OnTransfer(const void* data, unsigned long count) {
    Call call{"callback:" + name, "OnTransfer", data, count};
    if (observed_size) call.observed = *observed_size;
    Hub().Note(call);
    return true;
}

bool ActingCallback::OnTransfer(const void* data, unsigned long count) {
    RecordingCallback::OnTransfer(data, count);
    if (!action) return true;
    // With calls_before_action at 2, two calls pass and the third runs the action.
    if (calls_before_action > 0) {
        --calls_before_action;
        return true;
    }
    // Emptying the member before the run keeps a transfer made inside the action from running it
    // again, and lets the action set a new one.
    std::function<void()> once;
    once.swap(action);
    once();
    return true;
}

}  // namespace testing_support

extern "C" __declspec(dllexport) FakeHub* FakeTransportHub() { return &testing_support::Hub(); }
