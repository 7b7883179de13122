// iotrace: turns a capture of the record module, or a "Log.txt" of
// IOManager.dll at level 2, of any length, into an HTML page of its sessions,
// its failures and a timeline; and merges a log into a capture as comments
// (--help tells how).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "Inputs.h"
#include "LogReader.h"
#include "MergedCapture.h"
#include "TimelinePage.h"

namespace {

const int EXIT_DONE = 0;
// Also returned when MergedCapture refuses its input.
const int EXIT_NO_CALLS = 1;
const int EXIT_BAD_ARGUMENTS = 2;
const int EXIT_FILE_ERROR = 4;

// What a read takes of the input at a time.
const size_t READ_PIECE = 1 << 20;

// The default extensions named here are set in WritePage and WriteMerged and have to change with
// them.
const char USAGE[] =
    "usage:\n"
    "  iotrace INPUT [--output PAGE.html]\n"
    "      INPUT is a capture (docs/capture-format.md) or a level-2 Log.txt of\n"
    "      any size; the page (its sessions, its failures and a timeline) goes\n"
    "      to INPUT with .html for its extension unless given.\n"
    "  iotrace --merge CAPTURE LOG [--output MERGED]\n"
    "      the capture with the log's lines as comments, each after the call it\n"
    "      tells of; to CAPTURE with .merged.iocap for its extension unless given.\n"
    "  iotrace --help\n";

// A log name that is not empty is what selects merging in main; there is no separate flag.
struct Options {
    bool help = false;
    std::string input;
    std::string log;  // --merge
    std::string output;
};

// The message is an argument and not the format, so a percent sign in a file name prints as it is.
void PrintError(const std::string& message) { fprintf(stderr, "iotrace: %s\n", message.c_str()); }

// Returns false with the error set at the first argument that does not fit. The comma expressions
// set the error and yield false. The names go by position, the input first, then the log.
bool ParseArguments(int argc, char** argv, Options* options, std::string* error) {
    bool merge = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            options->help = true;
        } else if (argument == "--merge") {
            merge = true;
        } else if (argument == "--output") {
            // The next argument is taken as the name whatever it looks like; the check stops
            // before the null that ends argv.
            if (++i == argc) return *error = "--output needs a file name", false;
            options->output = argv[i];
        } else if (argument.compare(0, 2, "--") == 0) {
            return *error = "unknown argument '" + argument + "'", false;
        } else if (options->input.empty()) {
            // A second name is accepted only once --merge has been seen, so "A B --merge" fails at
            // B while "A --merge B" works.
            options->input = argument;
        } else if (merge && options->log.empty()) {
            options->log = argument;
        } else {
            return *error = "one input only, not also '" + argument + "'", false;
        }
    }
    // Help needs no files, so the checks below are skipped; an unknown argument has been refused
    // all the same.
    if (options->help) return true;
    if (options->input.empty())
        return *error = "nothing to do: give an input file, or --help", false;
    if (merge && options->log.empty()) return *error = "--merge needs a capture and a log", false;
    return true;
}

// The system's reason for the last failed file call.
std::string Reason() { return strerror(errno); }

// Owns one C file handle and closes it when it goes out of scope. It cannot be copied, since two
// owners would close the same handle twice. A failed open leaves Get() null, which callers test
// before use.
class File {
public:
    File(const std::string& path, const char* mode) : file(fopen(path.c_str(), mode)) {}
    ~File() {
        if (file) fclose(file);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FILE* Get() const { return file; }
    // Closes the file; false (errno set) when a write before did not land.
    bool Close() {
        // Closing can be what writes the last buffered bytes, so its result counts. The handle is
        // gone even when closing fails; clearing it keeps the destructor from closing it again.
        const bool closed = fclose(file) == 0;
        file = nullptr;
        return closed;
    }

private:
    FILE* file;
};

// Reads the whole file, or the rest of it after `text`.
bool ReadRest(FILE* file, std::string* text) {
    std::vector<char> piece(READ_PIECE);
    size_t got;
    while ((got = fread(piece.data(), 1, piece.size(), file)) > 0) text->append(piece.data(), got);
    // A read of zero bytes means the end or an error, and only ferror tells which.
    return !ferror(file);
}

bool ReadFile(const std::string& path, std::string* text, std::string* error) {
    File file(path, "rb");
    if (!file.Get() || !ReadRest(file.Get(), text))
        return *error = "cannot read " + path + ": " + Reason(), false;
    return true;
}

// Each step runs only if the one before succeeded, so a failed open never reaches the write. An
// existing file is emptied on opening, and a failure after that leaves it incomplete.
bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
    File file(path, "wb");
    const bool written = file.Get() &&
                         fwrite(text.data(), 1, text.size(), file.Get()) == text.size() &&
                         fflush(file.Get()) == 0 && file.Close();
    if (!written) *error = "cannot write " + path + ": " + Reason();
    return written;
}

// A dot counts only after the last slash: "a/Log.txt" becomes "a/Log.html", but "logs.d/trace"
// becomes "logs.d/trace.html".
std::string WithExtension(const std::string& path, const std::string& extension) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? path.substr(0, dot) : path) + extension;
}

// Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// Reads the input: a capture whole (the capture reader needs all of it),
// a log as it streams by.
bool ReadTrace(const Options& options, iotrace::TraceDigest* digest, std::string* origin,
               std::string* warning, std::string* error) {
    File file(options.input, "rb");
    if (!file.Get()) return *error = "cannot read " + options.input + ": " + Reason(), false;
    // Made before the format is known, but fed only if the input is not read as a capture.
    iotrace::LogReader log(digest);
    std::string start(READ_PIECE, '\0');
    // Cut to what was read, as a small file fills only part of it. An error here is not tested at
    // once; it stays set on the stream, and the later ferror checks find it.
    start.resize(fread(&start[0], 1, start.size(), file.Get()));
    if (start.compare(0, strlen(capture::HEADER), capture::HEADER) == 0) {
        if (!ReadRest(file.Get(), &start))
            return *error = "cannot read " + options.input + ": " + Reason(), false;
        *origin = "the capture's own times";
        // If the capture reader declines, the text goes to the log reader instead. By then it
        // holds the whole file, so the loop below finds nothing more to read.
        if (iotrace::ReadCapture(start, digest, warning)) return true;
    }
    *origin = "the calls' \"spent\" times from the log, laid end to end";
    log.Feed(start.data(), start.size());
    std::vector<char> piece(READ_PIECE);
    size_t got;
    while ((got = fread(piece.data(), 1, piece.size(), file.Get())) > 0)
        log.Feed(piece.data(), got);
    if (ferror(file.Get())) return *error = "cannot read " + options.input + ": " + Reason(), false;
    // Ends the log reader's work, and must come before the digest itself is finished.
    log.Finish();
    return true;
}

// Returns the program's exit code. Finishing the digest comes before anything is read from it, as
// it adds the last details and sorts them.
int WritePage(const Options& options) {
    iotrace::TraceDigest digest;
    std::string error, warning;
    iotrace::PageTitle title;
    if (!ReadTrace(options, &digest, &title.origin, &warning, &error))
        return PrintError(error), EXIT_FILE_ERROR;
    digest.Finish();
    // A log with nothing but failed opens still gets a page, since those are among the failures it
    // lists.
    if (digest.Sums().calls == 0 && digest.Sums().failed_opens == 0)
        return PrintError(options.input +
                          ": no port calls: neither a capture nor a level-2 Log.txt"),
               EXIT_NO_CALLS;
    if (!warning.empty()) PrintError(options.input + ": " + warning);
    title.source = FileName(options.input);
    const std::string output =
        options.output.empty() ? WithExtension(options.input, ".html") : options.output;
    // The page is built whole in memory before the output is opened, so input that cannot be read
    // or has no calls leaves an existing page untouched.
    std::ostringstream page;
    iotrace::WritePage(page, title, digest);
    if (!WriteFile(output, page.str(), &error)) return PrintError(error), EXIT_FILE_ERROR;
    const iotrace::TraceDigest::Totals& sums = digest.Sums();
    // Going through strings avoids a printf format for 64-bit numbers that differs between
    // platforms.
    printf("%s: %s calls in %s transactions, %s sessions\n", output.c_str(),
           std::to_string(sums.calls).c_str(), std::to_string(sums.transactions).c_str(),
           std::to_string(sums.sessions).c_str());
    return EXIT_DONE;
}

int WriteMerged(const Options& options) {
    std::string capture_text, log_text, merged, warning, error;
    if (!ReadFile(options.input, &capture_text, &error) ||
        !ReadFile(options.log, &log_text, &error))
        return PrintError(error), EXIT_FILE_ERROR;
    // The warning serves twice: on failure it is the reason, and on success a remark printed while
    // the merged file is still written.
    if (!iotrace::MergedCapture(capture_text, log_text, &merged, &warning))
        return PrintError(options.input + ": " + warning), EXIT_NO_CALLS;
    if (!warning.empty()) PrintError(options.input + ": " + warning);
    const std::string output =
        options.output.empty() ? WithExtension(options.input, ".merged.iocap") : options.output;
    if (!WriteFile(output, merged, &error)) return PrintError(error), EXIT_FILE_ERROR;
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
    // ParseArguments lets --merge pass only with a log and takes a log only after --merge, so an
    // empty name means a page is wanted.
    return options.log.empty() ? WritePage(options) : WriteMerged(options);
}
