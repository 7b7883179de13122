// iotrace: turns a capture of the record module, or a "Log.txt" of
// IOManager.dll at level 2, into an HTML page with an SVG timeline; and
// merges a log into a capture as comments (--help tells how).
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Inputs.h"
#include "MergedCapture.h"
#include "TimelinePage.h"

namespace {

const int EXIT_DONE = 0;
const int EXIT_NO_CALLS = 1;
const int EXIT_BAD_ARGUMENTS = 2;
const int EXIT_FILE_ERROR = 4;

const char USAGE[] =
    "usage:\n"
    "  iotrace INPUT [--output PAGE.html]\n"
    "      INPUT is a capture (docs/capture-format.md) or a level-2 Log.txt;\n"
    "      the page goes to INPUT with .html for its extension unless given.\n"
    "  iotrace --merge CAPTURE LOG [--output MERGED]\n"
    "      the capture with the log's lines as comments, each after the call it\n"
    "      tells of; to CAPTURE with .merged.iocap for its extension unless given.\n"
    "  iotrace --help\n";

struct Options {
    bool help = false;
    std::string input;
    std::string log;  // --merge
    std::string output;
};

void PrintError(const std::string& message) { fprintf(stderr, "iotrace: %s\n", message.c_str()); }

bool ParseArguments(int argc, char** argv, Options* options, std::string* error) {
    bool merge = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            options->help = true;
        } else if (argument == "--merge") {
            merge = true;
        } else if (argument == "--output") {
            if (++i == argc) return *error = "--output needs a file name", false;
            options->output = argv[i];
        } else if (argument.compare(0, 2, "--") == 0) {
            return *error = "unknown argument '" + argument + "'", false;
        } else if (options->input.empty()) {
            options->input = argument;
        } else if (merge && options->log.empty()) {
            options->log = argument;
        } else {
            return *error = "one input only, not also '" + argument + "'", false;
        }
    }
    if (options->help) return true;
    if (options->input.empty())
        return *error = "nothing to do: give an input file, or --help", false;
    if (merge && options->log.empty()) return *error = "--merge needs a capture and a log", false;
    return true;
}

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? path.substr(0, dot) : path) + extension;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

int WritePage(const Options& options, const std::string& text) {
    iotrace::Timeline timeline;
    std::string warning;
    if (!iotrace::TimelineFromCapture(text, &timeline, &warning)) {
        timeline = iotrace::TimelineFromLog(text);
        if (timeline.calls.empty())
            return PrintError(options.input +
                              ": no port calls: neither a capture nor a level-2 Log.txt"),
                   EXIT_NO_CALLS;
    }
    if (!warning.empty()) PrintError(options.input + ": " + warning);
    timeline.source = FileName(options.input);
    const std::string output =
        options.output.empty() ? WithExtension(options.input, ".html") : options.output;
    if (!WriteFile(output, iotrace::TimelinePage(timeline)))
        return PrintError("cannot write " + output), EXIT_FILE_ERROR;
    printf("%s: %zu calls in %zu transactions\n", output.c_str(), timeline.calls.size(),
           timeline.transactions.size());
    return EXIT_DONE;
}

int WriteMerged(const Options& options, const std::string& capture_text) {
    std::string log_text, merged, warning;
    if (!ReadFile(options.log, &log_text))
        return PrintError("cannot read " + options.log), EXIT_FILE_ERROR;
    if (!iotrace::MergedCapture(capture_text, log_text, &merged, &warning))
        return PrintError(options.input + ": " + warning), EXIT_NO_CALLS;
    if (!warning.empty()) PrintError(options.input + ": " + warning);
    const std::string output =
        options.output.empty() ? WithExtension(options.input, ".merged.iocap") : options.output;
    if (!WriteFile(output, merged)) return PrintError("cannot write " + output), EXIT_FILE_ERROR;
    printf("%s: the capture with the log's lines\n", output.c_str());
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, &options, &error)) {
        PrintError(error);
        fputs("Try 'iotrace --help'.\n", stderr);
        return EXIT_BAD_ARGUMENTS;
    }
    if (options.help) return fputs(USAGE, stdout), EXIT_DONE;
    std::string text;
    if (!ReadFile(options.input, &text))
        return PrintError("cannot read " + options.input), EXIT_FILE_ERROR;
    return options.log.empty() ? WritePage(options, text) : WriteMerged(options, text);
}
