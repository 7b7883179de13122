#ifndef TESTS_REPLAY_REPLAYSCENARIO_H
#define TESTS_REPLAY_REPLAYSCENARIO_H

#include <windows.h>

#include <memory>
#include <regex>
#include <string>

#include "ModulePort.h"
#include "ProgramRun.h"
#include "QuillornFolder.h"
#include "ScenarioFolder.h"
#include "SimScenario.h"

namespace replay_testing {

using testing_support::ModulePort;
using testing_support::ModulePortFactory;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The builds under test, beside the bin\ folder of the test program.
inline std::string RecorderBuild() {
    return testing_support::ProgramFolder() + "..\\transports\\record\\qorusb2.dll";
}
inline std::string ReplayerBuild() {
    return testing_support::ProgramFolder() + "..\\transports\\replay\\qorusb2.dll";
}
inline std::string IotraceBuild() { return testing_support::ProgramFolder() + "iotrace.exe"; }

// A capture with its times, which no two runs share, as "at=T ms=T".
inline std::string WithoutTimes(const std::string& capture) {
    return std::regex_replace(capture, std::regex("at=[0-9]+ ms=[0-9]+"), "at=T ms=T");
}

struct PortDeleter {
    void operator()(ModulePort* port) const { port->Delete(); }
};
typedef std::unique_ptr<ModulePort, PortDeleter> PortPointer;

// A module copy in a scenario folder, loaded and asked for a port as the
// manager does; unloaded at the end of the test.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) : module(::LoadLibraryA(path.c_str())) {
        if (module)
            factory = reinterpret_cast<ModulePortFactory>(
                reinterpret_cast<void*>(::GetProcAddress(module, "CreateDevicePort")));
    }
    ~LoadedModule() {
        if (module) ::FreeLibrary(module);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool Loaded() const { return factory != nullptr; }
    HMODULE Handle() const { return module; }
    // The factory's port; when it is null, `error` gets the last error.
    PortPointer NewPort(unsigned long* error = nullptr) const {
        ::SetLastError(0);
        ModulePort* port = factory();
        if (error) *error = ::GetLastError();
        return PortPointer(port);
    }

private:
    HMODULE module;
    ModulePortFactory factory = nullptr;
};

// The last error that the factory of the module at `path` leaves when it
// makes no port; 0 when it makes one, ~0 when the module does not load.
inline unsigned long FactoryRefusal(const std::string& path) {
    LoadedModule module(path);
    unsigned long error = 0;
    if (!module.Loaded()) return ~0ul;
    return module.NewPort(&error) ? 0 : error;
}

// Every "<folder>" in `text` replaced by `folder`.
inline std::string InFolder(std::string text, const std::string& folder) {
    const std::string mark = "<folder>";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), folder);
    return text;
}

// A factory's refusal as FactoryRefusal gives it, and what the module
// said on the debugger console meanwhile, one string after another.
struct SaidRefusal {
    unsigned long error;
    std::string console;
};

// FactoryRefusal in a child process of its own, under the debugger capture.
SaidRefusal FactoryRefusalSaid(const std::string& path);

// Runs iotrace with `arguments` in `folder`; its lines end in LF alone.
inline testing_support::ProgramOutput RunIotrace(const std::string& arguments,
                                                 const std::string& folder) {
    return sim_testing::RunIohost(IotraceBuild(), arguments, folder.c_str());
}

}  // namespace replay_testing

#endif
