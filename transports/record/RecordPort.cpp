// The recorder: a transport module that lies beside IOManager.dll under the
// name of the real module, forwards every port call to the real module's
// port unchanged and appends each call to a capture file
// (docs/record-and-replay.md, docs/capture-format.md).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "CaptureErrors.h"
#include "CaptureFormat.h"
#include "DevicePort.h"
#include "ModuleFiles.h"

namespace {

const char ROLE[] = "Record";
const char SECTION[] = "Record";

// The real port, its module and the capture that the recorder writes.
struct Forwarding {
    HMODULE module;
    DevicePort* port;
    HANDLE capture;
    char capture_path[MAX_PATH];
};

// Each record goes to the file in one write as soon as the call returns, so
// the capture is whole up to the last call whenever the host ends.
class RecordPort : public DevicePort {
public:
    explicit RecordPort(const Forwarding& forwarding)
        : real(forwarding), created(::GetTickCount()), loss_reported(false) {}

    // The real port goes before the module whose code it runs.
    ~RecordPort() override {
        delete real.port;
        ::FreeLibrary(real.module);
        ::CloseHandle(real.capture);
    }

    bool Open(IOConfig* config) override {
        const DWORD start = ::GetTickCount();
        const bool result = real.port->Open(config);
        RecordOutcome(capture::CALL_OPEN, start, result);
        return result;
    }

    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long timeout) override {
        const DWORD start = ::GetTickCount();
        const bool result = real.port->Write(data, length, done, timeout);
        RecordTransfer(capture::CALL_WRITE, start, static_cast<const unsigned char*>(data), length,
                       *done, timeout);
        return result;
    }

    bool Read(void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override {
        const DWORD start = ::GetTickCount();
        const bool result = real.port->Read(buffer, length, done, timeout);
        RecordTransfer(capture::CALL_READ, start, static_cast<const unsigned char*>(buffer), length,
                       *done, timeout);
        return result;
    }

    bool ReservedNeverCalled() override { return real.port->ReservedNeverCalled(); }

    bool Close() override {
        const DWORD start = ::GetTickCount();
        const bool result = real.port->Close();
        RecordOutcome(capture::CALL_CLOSE, start, result);
        return result;
    }

private:
    void RecordOutcome(capture::CallKind kind, DWORD start, bool result) {
        const DWORD error = ::GetLastError();
        capture::CaptureRecord record = Begun(kind, start, error);
        record.result = result;
        record.failed = !result;
        Append(record);
        ::SetLastError(error);
    }

    void RecordTransfer(capture::CallKind kind, DWORD start, const unsigned char* bytes,
                        unsigned long length, unsigned long done, unsigned long timeout) {
        const DWORD error = ::GetLastError();
        capture::CaptureRecord record = Begun(kind, start, error);
        record.asked = length;
        record.timeout = timeout;
        // A port that claims more than it was asked for moved at most that.
        record.done = done < length ? done : length;
        record.failed = done == 0;
        record.bytes = bytes;
        Append(record);
        ::SetLastError(error);
    }

    // A record of a call that began at `start` and has just returned,
    // leaving `error` as the last error.
    capture::CaptureRecord Begun(capture::CallKind kind, DWORD start, DWORD error) const {
        capture::CaptureRecord record = {};
        record.kind = kind;
        record.at = start - created;
        record.ms = ::GetTickCount() - start;
        record.error = error;
        return record;
    }

    // A record that cannot be written is lost, never the host's call: the
    // loss is told once on the debugger console.
    void Append(const capture::CaptureRecord& record) {
        char* text =
            static_cast<char*>(malloc(capture::RecordTextRoom(capture::RecordByteCount(record))));
        const bool written =
            text != NULL &&
            capture::AppendText(real.capture, text, capture::FormatRecord(record, text));
        free(text);
        if (!written && !loss_reported) {
            capture::DebugLine(ROLE,
                               "cannot write the capture '%s' (error: %lu): calls are not recorded",
                               real.capture_path, ::GetLastError());
            loss_reported = true;
        }
    }

    Forwarding real;
    DWORD created;
    bool loss_reported;
};

DevicePort* Refuse(unsigned long code) {
    ::SetLastError(code);
    return NULL;
}

// The real module named in the settings, with its factory; null after a
// message on the debugger console and with the last error set.
CreateDevicePortFunction LoadForwardedModule(const capture::ModuleFiles& files, HMODULE* module,
                                             char* name) {
    char path[MAX_PATH];
    if (!files.Setting(SECTION, "Module", name) || !files.BesideModule(name, path) ||
        _stricmp(path, files.ModulePath()) == 0) {
        capture::DebugLine(ROLE, "'%s' names no module to forward to in [%s] Module",
                           files.SettingsPath(), SECTION);
        Refuse(capture::ERROR_BAD_SETTINGS);
        return NULL;
    }
    *module = ::LoadLibraryA(path);
    if (*module == NULL) {
        capture::DebugLine(ROLE, "cannot load the module '%s' named in '%s' (error: %lu)", path,
                           files.SettingsPath(), ::GetLastError());
        Refuse(capture::ERROR_NO_FORWARDED_MODULE);
        return NULL;
    }
    CreateDevicePortFunction factory = reinterpret_cast<CreateDevicePortFunction>(
        reinterpret_cast<void*>(::GetProcAddress(*module, "CreateDevicePort")));
    if (factory == NULL) {
        capture::DebugLine(ROLE, "the module '%s' exports no CreateDevicePort", path);
        ::FreeLibrary(*module);
        Refuse(capture::ERROR_NO_FORWARDED_FACTORY);
    }
    return factory;
}

// A new capture with its header; INVALID_HANDLE_VALUE after a message.
HANDLE StartCapture(const capture::ModuleFiles& files, const char* forwarded, char* path) {
    char name[MAX_PATH];
    const bool named = files.Setting(SECTION, "Capture", name);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (named ? files.BesideModule(name, path) : files.WithExtension(".iocap", path))
        file = capture::CreateOutputFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        capture::DebugLine(ROLE, "cannot create the capture '%s' (error: %lu)", path,
                           ::GetLastError());
        return file;
    }
    char header[2 * MAX_PATH + 128];
    const int length =
        snprintf(header, sizeof(header),
                 "%s\n# Device traffic of one port, recorded by %s forwarding to %s\n",
                 capture::HEADER, strrchr(files.ModulePath(), '\\') + 1, forwarded);
    capture::AppendText(file, header, static_cast<size_t>(length));
    return file;
}

}  // namespace

// Makes the real port through the real module's factory, and the recorder
// around it. Null with the last error set: the codes of CaptureErrors.h, or
// the real factory's own when it returns null.
extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    capture::ModuleFiles files;
    if (!files.Locate()) return NULL;
    if (!files.HasSettings()) {
        capture::DebugLine(ROLE, "no settings file '%s'", files.SettingsPath());
        return Refuse(capture::ERROR_NO_SETTINGS);
    }
    Forwarding forwarding = {};
    char forwarded[MAX_PATH];
    const CreateDevicePortFunction factory =
        LoadForwardedModule(files, &forwarding.module, forwarded);
    if (factory == NULL) return NULL;
    forwarding.capture = StartCapture(files, forwarded, forwarding.capture_path);
    if (forwarding.capture == INVALID_HANDLE_VALUE) {
        ::FreeLibrary(forwarding.module);
        return Refuse(capture::ERROR_NO_CAPTURE);
    }
    forwarding.port = factory();
    DevicePort* recorder = NULL;
    if (forwarding.port != NULL) {
        recorder = new (std::nothrow) RecordPort(forwarding);
        if (recorder == NULL) {
            delete forwarding.port;
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    if (recorder == NULL) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(forwarding.capture);
        ::FreeLibrary(forwarding.module);
        ::SetLastError(error);
    }
    return recorder;
}
