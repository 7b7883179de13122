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
    char capture_path[capture::PATH_TEXT_SIZE];
};

// Each record goes to the file in one write as soon as the call returns, so
// the capture is whole up to the last call whenever the host ends.
class RecordPort : public DevicePort {
public:
    explicit RecordPort(const Forwarding& forwarding)
        : real(forwarding), created(::GetTickCount()), lost(false) {}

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

    // A record that cannot be written is lost, never the host's call. The
    // recording stops there, so that the capture holds every call up to
    // the loss and no later one without it; the loss is told on the
    // debugger console.
    void Append(const capture::CaptureRecord& record) {
        if (lost) return;
        char* text =
            static_cast<char*>(malloc(capture::RecordTextRoom(capture::RecordByteCount(record))));
        const bool written =
            text != NULL &&
            capture::AppendText(real.capture, text, capture::FormatRecord(record, text));
        const DWORD error = text == NULL ? ERROR_NOT_ENOUGH_MEMORY : ::GetLastError();
        free(text);
        if (written) return;
        capture::DebugLine(ROLE,
                           "cannot write the capture '%s' (error: %lu): the recording stops; the "
                           "capture keeps the calls before this %s",
                           real.capture_path, error, capture::CallName(record.kind));
        lost = true;
    }

    Forwarding real;
    DWORD created;
    bool lost;
};

const char* FileName(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

DevicePort* Refuse(unsigned long code) {
    ::SetLastError(code);
    return NULL;
}

// The real module named in the settings, with its factory and its path in
// `path` (PATH_TEXT_SIZE); null after a message on the debugger console
// and with the last error set. The module loaded is compared with the
// recorder itself, so that no spelling of its name makes it forward to
// itself.
CreateDevicePortFunction LoadForwardedModule(const capture::ModuleFiles& files, HMODULE* module,
                                             char* path) {
    const capture::PathSetting named = files.SettingPath(ROLE, SECTION, "Module", NULL, path);
    if (named == capture::PATH_MISSING)
        capture::DebugLine(ROLE, "'%s' names no module to forward to in [%s] Module",
                           files.SettingsPath(), SECTION);
    if (named != capture::PATH_GIVEN) {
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
    if (*module == files.Module()) {
        capture::DebugLine(ROLE, "'%s' names the recorder itself in [%s] Module: '%s' is '%s'",
                           files.SettingsPath(), SECTION, path, files.ModulePath());
        ::FreeLibrary(*module);
        Refuse(capture::ERROR_BAD_SETTINGS);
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

// A new capture with its header naming the recorder and the module at
// `forwarded`; INVALID_HANDLE_VALUE after a message, with the last error
// set.
HANDLE StartCapture(const capture::ModuleFiles& files, const char* forwarded, char* path) {
    char fallback[capture::PATH_TEXT_SIZE];
    files.WithExtension(".iocap", fallback);
    if (files.SettingPath(ROLE, SECTION, "Capture", fallback, path) != capture::PATH_GIVEN) {
        ::SetLastError(capture::ERROR_BAD_SETTINGS);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = capture::CreateOutputFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        capture::DebugLine(ROLE, "cannot create the capture '%s' (error: %lu)", path,
                           ::GetLastError());
        ::SetLastError(capture::ERROR_NO_CAPTURE);
        return file;
    }
    char header[2 * MAX_PATH + 128];
    const int length =
        snprintf(header, sizeof(header),
                 "%s\n# Device traffic of one port, recorded by %s forwarding to %s\n",
                 capture::HEADER, FileName(files.ModulePath()), FileName(forwarded));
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
    char forwarded[capture::PATH_TEXT_SIZE];
    const CreateDevicePortFunction factory =
        LoadForwardedModule(files, &forwarding.module, forwarded);
    if (factory == NULL) return NULL;
    forwarding.capture = StartCapture(files, forwarded, forwarding.capture_path);
    if (forwarding.capture == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ::FreeLibrary(forwarding.module);
        return Refuse(error);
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
