// The replayer: a transport module that serves a capture of the recorder in
// place of a device (docs/record-and-replay.md).
#include <windows.h>

#include <stdio.h>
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
    char capture_path[capture::PATH_TEXT_SIZE];
    char report_path[capture::PATH_TEXT_SIZE];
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

    // The time-outs bound the recorded times that the replay waits.
    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long timeout) override {
        *done = replayer.Write(static_cast<const unsigned char*>(data), length, timeout);
        return *done != 0;
    }

    bool Read(void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override {
        *done = replayer.Read(static_cast<unsigned char*>(buffer), length, timeout);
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

// The mode's setting into `options`; false after a message when it names
// no mode.
bool ReadMode(const capture::ModuleFiles& files, replay::ReplayOptions* options) {
    char value[MAX_PATH];
    if (!files.Setting(ROLE, SECTION, "Mode", value)) {
        if (value[0] != '\0') return false;  // too long, and said so
        lstrcpyA(value, "strict");
    }
    options->development = _stricmp(value, "development") == 0;
    if (options->development || _stricmp(value, "strict") == 0) return true;
    capture::DebugLine(ROLE, "'%s': [%s] Mode is '%s': it must be strict or development",
                       files.SettingsPath(), SECTION, value);
    return false;
}

// The settings file is optional: without it the capture is the module's
// name with ".iocap", replayed strictly and at once. False after a message
// when a setting cannot be used.
bool ReadSettings(const capture::ModuleFiles& files, ReplaySettings* settings) {
    char fallback[capture::PATH_TEXT_SIZE];
    files.WithExtension(".iocap", fallback);
    if (files.SettingPath(ROLE, SECTION, "Capture", fallback, settings->capture_path) !=
        capture::PATH_GIVEN)
        return false;
    snprintf(fallback, sizeof(fallback), "%s%s", settings->capture_path, REPORT_SUFFIX);
    if (files.SettingPath(ROLE, SECTION, "Report", fallback, settings->report_path) !=
        capture::PATH_GIVEN)
        return false;
    // The report is made afresh: on the capture, it would destroy it.
    if (capture::SameFile(settings->capture_path, settings->report_path)) {
        capture::DebugLine(ROLE, "'%s': [%s] Report names the capture itself: '%s' is '%s'",
                           files.SettingsPath(), SECTION, settings->report_path,
                           settings->capture_path);
        return false;
    }
    settings->options.timing = files.Number(SECTION, "Timing", 0) != 0;
    return ReadMode(files, &settings->options);
}

}  // namespace

// Null with the last error set (CaptureErrors.h) when the settings are
// wrong or the capture cannot be read.
extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    capture::ModuleFiles files;
    if (!files.Locate()) return NULL;
    ReplaySettings settings = {};
    if (!ReadSettings(files, &settings)) return Refuse(capture::ERROR_BAD_SETTINGS);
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
