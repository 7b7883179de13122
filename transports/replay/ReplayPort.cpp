// The replayer: a transport module that serves a capture of the recorder in
// place of a device (docs/record-and-replay.md).
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <new>

#include "CaptureErrors.h"
#include "CaptureFormat.h"
#include "DevicePort.h"
#include "ModuleFiles.h"
#include "Replayer.h"

namespace {

const char ROLE[] = "Replay";
const char SECTION[] = "Replay";
const char REPORT_SUFFIX[] = ".report.txt";

struct ReplaySettings {
    char capture_path[MAX_PATH];
    char report_path[MAX_PATH];
    replay::ReplayOptions options;
};

// The capture's records, the report and the replay over them.
class ReplayPort : public DevicePort {
public:
    ReplayPort(const char* text, size_t length, const ReplaySettings& settings)
        : replayer(reading, report, settings.options) {
        reading.Read(text, length);
        if (!report.Create(settings.report_path))
            capture::DebugLine(ROLE, "cannot create the report '%s' (error: %lu)",
                               settings.report_path, ::GetLastError());
        report.Line("replay of '%s' in %s mode%s: %lu records", settings.capture_path,
                    settings.options.development ? "development" : "strict",
                    settings.options.timing ? " with the recorded timing" : "", reading.Count());
        char reading_end[512];
        reading.Describe(reading_end, sizeof(reading_end));
        if (reading_end[0] != '\0') report.Line("%s", reading_end);
    }
    ~ReplayPort() override { replayer.Finish(); }

    // False when the capture cannot be replayed at all.
    bool Readable() const {
        return reading.End() != capture::READ_NOT_CAPTURE &&
               reading.End() != capture::READ_NO_MEMORY;
    }

    bool Open(IOConfig*) override { return replayer.Open(); }

    // The time-outs are not used: the recording's own times are.
    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long) override {
        *done = replayer.Write(static_cast<const unsigned char*>(data), length);
        return *done != 0;
    }

    bool Read(void* buffer, unsigned long length, unsigned long* done, unsigned long) override {
        *done = replayer.Read(static_cast<unsigned char*>(buffer), length);
        return *done != 0;
    }

    bool Close() override { return replayer.Close(); }

private:
    capture::CaptureReading reading;
    replay::ReplayReport report;
    replay::Replayer replayer;
};

DevicePort* Refuse(unsigned long code) {
    ::SetLastError(code);
    return NULL;
}

// The settings file is optional: without it the capture is the module's
// name with ".iocap", replayed strictly and at once.
bool ReadSettings(const capture::ModuleFiles& files, ReplaySettings* settings) {
    char value[MAX_PATH];
    const bool located = files.Setting(SECTION, "Capture", value)
                             ? files.BesideModule(value, settings->capture_path)
                             : files.WithExtension(".iocap", settings->capture_path);
    if (!located) return false;
    if (files.Setting(SECTION, "Report", value)) {
        if (!files.BesideModule(value, settings->report_path)) return false;
    } else {
        const size_t length = strlen(settings->capture_path);
        if (length + sizeof(REPORT_SUFFIX) > MAX_PATH) return false;
        memcpy(settings->report_path, settings->capture_path, length);
        memcpy(settings->report_path + length, REPORT_SUFFIX, sizeof(REPORT_SUFFIX));
    }
    if (!files.Setting(SECTION, "Mode", value)) lstrcpyA(value, "strict");
    settings->options.development = _stricmp(value, "development") == 0;
    settings->options.timing = files.Number(SECTION, "Timing", 0) != 0;
    return settings->options.development || _stricmp(value, "strict") == 0;
}

}  // namespace

// Null with the last error set (CaptureErrors.h) when the settings are
// wrong or the capture cannot be read.
extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    capture::ModuleFiles files;
    if (!files.Locate()) return NULL;
    ReplaySettings settings = {};
    if (!ReadSettings(files, &settings)) {
        capture::DebugLine(ROLE, "'%s': [%s] Mode must be strict or development, and the paths fit",
                           files.SettingsPath(), SECTION);
        return Refuse(capture::ERROR_BAD_SETTINGS);
    }
    size_t length = 0;
    char* text = capture::ReadWholeFile(settings.capture_path, &length);
    if (text == NULL) {
        capture::DebugLine(ROLE, "cannot read the capture '%s' (error: %lu)", settings.capture_path,
                           ::GetLastError());
        return Refuse(capture::ERROR_NO_CAPTURE);
    }
    // The records keep their bytes apart from the text.
    ReplayPort* port = new (std::nothrow) ReplayPort(text, length, settings);
    free(text);
    if (port == NULL) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
    if (!port->Readable()) {
        delete port;
        return Refuse(capture::ERROR_NOT_A_CAPTURE);
    }
    return port;
}
