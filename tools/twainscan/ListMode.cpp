#include <stdio.h>

#include "Capabilities.h"
#include "DataSource.h"
#include "Modes.h"

namespace twainscan {
namespace {

void PrintIdentity(const TW_IDENTITY& identity) {
    printf("%s (%s, %s, version %u.%u %s, protocol %u.%u, groups 0x%08lx)\n", identity.ProductName,
           identity.Manufacturer, identity.ProductFamily, identity.Version.MajorNum,
           identity.Version.MinorNum, identity.Version.Info, identity.ProtocolMajor,
           identity.ProtocolMinor, static_cast<unsigned long>(identity.SupportedGroups));
}

// The DSM loaded and opened, and which way the sources will tell the
// application that an image is ready.
bool OpenManager(DataSourceManager& dsm, const ScanOptions& options, HWND window) {
    std::string error;
    if (!dsm.Load(options.dsm, &error)) {
        PrintError("%s", error.c_str());
        return false;
    }
    if (!dsm.Open(window)) return false;
    printf("DSM: %s (%s)\n", dsm.Path().c_str(),
           dsm.Twain2() ? "TWAIN 2: callbacks" : "TWAIN 1: message loop");
    return true;
}

}  // namespace

bool OpenSource(DataSourceManager& dsm, DataSource& source, const ScanOptions& options,
                HWND window) {
    if (!OpenManager(dsm, options, window) || !source.Open(options.source)) return false;
    printf("Source: ");
    PrintIdentity(source.Identity());
    return true;
}

bool RunSteps(DataSource& source, const ScanOptions& options) {
    bool all = true;
    for (const CapabilityStep& step : options.steps) all = RunCapabilityStep(source, step) && all;
    return all;
}

int RunList(const ScanOptions& options, HWND window) {
    DataSourceManager dsm;
    if (!OpenManager(dsm, options, window)) return EXIT_NO_SOURCE;
    TW_IDENTITY identity;
    TW_UINT16 rc = dsm.SourceIdentity(MSG_GETFIRST, &identity);
    for (; rc == TWRC_SUCCESS; rc = dsm.SourceIdentity(MSG_GETNEXT, &identity))
        PrintIdentity(identity);
    if (rc != TWRC_ENDOFLIST) return EXIT_FAILED;
    if (dsm.SourceIdentity(MSG_GETDEFAULT, &identity) != TWRC_SUCCESS) return EXIT_NO_SOURCE;
    printf("Default: %s\n", identity.ProductName);
    return EXIT_DONE;
}

int RunCapabilities(const ScanOptions& options, HWND window) {
    DataSourceManager dsm;
    DataSource source(dsm);
    if (!OpenSource(dsm, source, options, window)) return EXIT_NO_SOURCE;
    return RunSteps(source, options) ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace twainscan
