#ifndef TESTS_NET_NETSCENARIO_H
#define TESTS_NET_NETSCENARIO_H

#include <windows.h>

#include <string>

#include "ScenarioFolder.h"
#include "Texts.h"

namespace net_testing {

typedef testing_support::Texts Lines;

// The network module lies in transports\ beside bin\, netscanner.exe in bin\.
std::string NetModuleBuild();

// One netscanner.exe of the test's own on the loopback address, with the
// misbehaviour `switches` and a lifetime of a minute in case a test never
// ends it; the destructor stops it. `port` 0 takes a free port.
class NetScanner {
public:
    explicit NetScanner(const std::string& switches = "", unsigned short port = 0);
    ~NetScanner();
    NetScanner(const NetScanner&) = delete;
    NetScanner& operator=(const NetScanner&) = delete;

    // 0 when the server did not come up.
    unsigned short Port() const { return port; }

private:
    PROCESS_INFORMATION process = {};
    unsigned short port = 0;
};

// A program folder with a copy of IOManager.dll and the network module
// under its name, "qornw2_64.dll", and the module's settings file.
class NetScenario : public testing_support::ScenarioFolder {
public:
    NetScenario();

    // Writes "qornw2_64.ini" beside the module.
    void WriteSettings(const std::string& text);
    // Settings that point at `host`:`port`.
    void PointAt(unsigned short port, const std::string& host = "127.0.0.1");
};

// The lines in "Log.txt" from the first that is `first` on, each without
// its CR LF, and with "{F}" in place of `folder`.
Lines TraceFrom(const std::string& log, const std::string& first, const std::string& folder);

}  // namespace net_testing

#endif
