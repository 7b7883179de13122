/*
 * Provokes failures of the memory chunk, shell folder and log path code in a child process, and
 * compares everything the child writes to the debugger console with the expected strings. A case's
 * scenario name travels to the child, which looks it up in Scenarios(), marks its thread and runs
 * it under patches of the shell or heap calls. The parent then builds the reports from the check
 * sites and the child's thread id. Reports are expected before observations, so a scenario must
 * provoke its failures before it observes anything.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdio.h>

#include <functional>
#include <map>

#include "Afresh.h"
#include "CheckReportText.h"
#include "CheckReports.h"
#include "ChildProcess.h"
#include "ShellFakes.h"
#include "ThreadMark.h"
#include "services/win/DistributiveNavigator.h"
#include "services/win/MemoryChunks.h"
#include "services/win/ShellFolderHelpers.h"

using namespace check_reports;
using namespace shell_fakes;
using testing_support::SystemMessage;

namespace {

// The policy and element types appear word for word in the CHUNK_CREATE and CHUNK_ATTACH
// signatures below, so a change here has to be made there too.
typedef MemoryChunk<MemoryPolicyMalloc, char> HeapChunk;
typedef MemoryChunk<MemoryPolicyIMalloc, unsigned char> ShellChunk;

// --- the check sites -------------------------------------------------------

const char MEMORY_CHUNKS[] = "include/services/win/MemoryChunks.h";
const char FOLDER_HELPERS[] = "include/services/win/ShellFolderHelpers.h";

// The signatures are the texts that GCC gives for __PRETTY_FUNCTION__.

const CheckSite SHELL_ALLOCATOR = {MEMORY_CHUNKS,
                                   "MemoryPolicyIMalloc() :", "::SHGetMalloc( &shell_malloc )",
                                   "MemoryPolicyIMalloc::MemoryPolicyIMalloc()"};
// "long long unsigned int" is how GCC spells size_t for 64-bit Windows; another word size would
// give another text.
const CheckSite CHUNK_CREATE = {MEMORY_CHUNKS, "bool Create(", "IsValid()",
                                "bool MemoryChunk<Policy, Element>::Create(long long unsigned int) "
                                "[with Policy = MemoryPolicyMalloc; Element = char]"};
const CheckSite CHUNK_ATTACH = {MEMORY_CHUNKS, "bool AttachRaw(", "IsValid()",
                                "bool MemoryChunk<Policy, Element>::AttachRaw(void*) "
                                "[with Policy = MemoryPolicyIMalloc; Element = unsigned char]"};
CheckSite InGetPathByPIDL(const char* expression) {
    return {FOLDER_HELPERS, "GetPathByPIDL(LPITEMIDLIST", expression,
            "const char* GetPathByPIDL(LPITEMIDLIST)"};
}

CheckSite InPathToTemporaryRootFolder(const char* expression) {
    return {FOLDER_HELPERS, "PathToTemporaryRootFolder() {", expression,
            "const char* PathToTemporaryRootFolder()"};
}

// Both expressions are looked for in two functions, so only the site's function text decides which
// line is found. The spacing has to be the header's own, because the search compares the text
// exactly.
const char HOLDER_CREATE[] = "path_holder.Create( holder_size )";
const char HOLDER_LIMIT[] = "holder_size < PRACTICAL_SIZE_LIMIT";

const CheckSite PIDL_CREATE = InGetPathByPIDL(HOLDER_CREATE);
const CheckSite PIDL_PATH = InGetPathByPIDL("::SHGetPathFromIDListA(pidl, path_holder)");
const CheckSite PIDL_LIMIT = InGetPathByPIDL(HOLDER_LIMIT);
const CheckSite FOLDER_LOCATION = {
    FOLDER_HELPERS, "GetPathByFolderID(int",
    "::SHGetSpecialFolderLocation( owner_window_handle, folder_id, &pidl )",
    "const char* GetPathByFolderID(int)"};
const CheckSite TEMPORARY_CREATE = InPathToTemporaryRootFolder(HOLDER_CREATE);
const CheckSite TEMPORARY_REQUIRED = InPathToTemporaryRootFolder("( tchar_required !=0 )");
const CheckSite TEMPORARY_LIMIT = InPathToTemporaryRootFolder(HOLDER_LIMIT);

// --- the child scenarios ---------------------------------------------------
// Each provokes its failures on the real code and then prints what it
// observed as further debugger-console strings.

void Observe(const std::string& observation) { ::OutputDebugStringA(observation.c_str()); }

// A null is spelled out because a std::string must not be built from a null pointer.
std::string TextOf(const char* text) { return text == nullptr ? "(null)" : text; }
std::string TextOf(bool value) { return value ? "true" : "false"; }

std::string SizesText(const std::vector<size_t>& sizes) {
    std::string text;
    for (size_t size : sizes) text += (text.empty() ? "" : " ") + std::to_string(size);
    return text;
}

// The three codes differ, so a report carrying the text of another failure does not match.
const DWORD FAILING_STATUS = static_cast<DWORD>(E_OUTOFMEMORY);
const DWORD FAILING_FOLDER_STATUS = static_cast<DWORD>(E_INVALIDARG);
const DWORD TEMPORARY_ERROR = ERROR_ACCESS_DENIED;
// The block that the allocator journals list as "A".
const LPITEMIDLIST LIST_A = reinterpret_cast<LPITEMIDLIST>(PIDL_A);

// The failure comes from the chunk's constructor, yet the attach still succeeds. With no allocator
// to call, the journal stays empty even after the chunk is gone.
void ShellAllocatorFails() {
    ShellAllocatorPatch allocator(static_cast<HRESULT>(FAILING_STATUS));
    Afresh([] {
        ShellChunk chunk;
        Observe("attach " + TextOf(chunk.AttachRaw(PIDL_A)));
    });
    Observe("allocator calls: " + allocator.Journal());
}

// The first block is obtained and the second refused. The expected journal "malloc 32 #1, free #1,
// malloc 64 null" shows that Create gives up the old block before asking for the new one, so a
// failure leaves the chunk invalid rather than with its former contents.
void CreateFails() {
    HeapPatch heap(64, true);
    bool created = true;
    bool valid = true;
    Afresh([&] {
        HeapChunk chunk;
        chunk.Create(32);
        created = chunk.Create(64);
        valid = chunk.IsValid();
    });
    // Read after the lambda has ended, so that a second free by the chunk's destructor would show.
    const std::string journal = heap.Journal();
    Observe("create " + TextOf(created) + ", valid " + TextOf(valid) + ", heap: " + journal);
}

// Attaching null fails, but the block held before is still freed: the journal has one "Free A",
// then the Release.
void AttachNull() {
    ShellAllocatorPatch allocator;
    Afresh([] {
        ShellChunk chunk;
        chunk.AttachRaw(PIDL_A);
        const bool attached = chunk.AttachRaw(nullptr);
        Observe("attach " + TextOf(attached) + ", valid " + TextOf(chunk.IsValid()));
    });
    Observe("allocator calls: " + allocator.Journal());
}

// GetPathByPIDL(list) under a heap whose malloc of `failing_size` fails and
// a shell that answers by `script`.
void PathOfList(LPITEMIDLIST list, size_t failing_size, const PathFromListScript& script) {
    ShellAllocatorPatch allocator;
    PathFromListPatch shell(script);
    HeapPatch heap(failing_size);
    // Only the call itself is timed, not the installing of the patches.
    const DWORD start = ::GetTickCount();
    const char* path = Afresh([list] { return GetPathByPIDL(list); });
    const DWORD elapsed = ::GetTickCount() - start;
    Observe("path " + TextOf(path) + ", sizes tried: " + SizesText(shell.BufferSizes()) +
            ", allocator calls: " + allocator.Journal());
    // Goes to standard output, so this varying figure stays out of the console strings that the
    // parent compares.
    if (script.path_length == PATH_NEVER_FITS)
        printf("GetPathByPIDL with a path that never fits: %lu ms\n", elapsed);
}

// The buffers that the shell fills to the end are cut by a zero before
// their length is taken.
void PathNeverFits() {
    // Installed before PathOfList and read after it, so it covers every length taken during the
    // call.
    HeapStringLengthPatch lengths;
    PathOfList(LIST_A, 0, PathFromListScript{TRUE, PATH_NEVER_FITS});
    Observe("unterminated blocks measured: " + std::to_string(lengths.UnterminatedBlocks()));
}

// A failing_size of 0 is for cases where the heap is not meant to fail; 512 is the first size
// tried, so it refuses the first buffer.
void TemporaryPath(size_t failing_size, const TempPathScript& script) {
    TempPathPatch temp(script);
    HeapPatch heap(failing_size);
    const char* path = Afresh(PathToTemporaryRootFolder);
    Observe("path " + TextOf(path) + ", sizes tried: " + SizesText(temp.BufferSizes()));
}

// When the folder's location cannot be had, the log path is still built, only without a root. The
// shell must then not be asked for a path at all, which the count of 0 confirms.
void PathsWithoutRoot() {
    FolderLocationPatch folders(static_cast<HRESULT>(FAILING_FOLDER_STATUS));
    PathFromListPatch shell{PathFromListScript()};
    const char* log = Afresh(DistributiveNavigator::PathToLogFile);
    Observe("path " + TextOf(log) + " in " + std::to_string(_msize(const_cast<char*>(log))) +
            " bytes, shell asked " + std::to_string(shell.BufferSizes().size()) + " times");
}

void NavigatorOutOfMemory() {
    // Measured before the heap is patched, so that this lookup runs on the ordinary heap.
    const size_t log_path_size =
        strlen(GetPathByFolderID(CSIDL_LOCAL_APPDATA)) + strlen("Quillorn") + strlen("Log.txt") + 3;
    HeapPatch heap(log_path_size);
    Observe("path " + TextOf(Afresh(DistributiveNavigator::PathToLogFile)));
}

// The keys must match the scenario names in SiteCases(). A name found only there makes the child
// end with 98; one found only here is never run.
const std::map<std::string, std::function<void()>>& Scenarios() {
    static const std::map<std::string, std::function<void()>> scenarios = {
        {"shell allocator fails", ShellAllocatorFails},
        {"create fails", CreateFails},
        {"attach null", AttachNull},
        {"null list", [] { PathOfList(nullptr, 0, PathFromListScript()); }},
        {"path buffer fails", [] { PathOfList(LIST_A, 2048, PathFromListScript()); }},
        {"not in the file system", [] { PathOfList(LIST_A, 0, PathFromListScript{FALSE}); }},
        {"path never fits", PathNeverFits},
        {"folder location fails", PathsWithoutRoot},
        {"temporary path fails", [] { TemporaryPath(0, TempPathScript{TEMPORARY_ERROR}); }},
        {"temporary buffer fails", [] { TemporaryPath(512, TempPathScript()); }},
        {"temporary path keeps growing",
         [] {
             // No error is reported, but the path outgrows each buffer offered, so the retries end
             // only at the size limit.
             TemporaryPath(0, TempPathScript{0, true});
         }},
        {"navigator out of memory", NavigatorOutOfMemory},
    };
    return scenarios;
}

CHILD_SCENARIO(ShellCheckSite) {
    const auto scenario = Scenarios().find(args.at(0));
    if (scenario == Scenarios().end()) return 98;
    // Marked before the scenario runs, because the parent needs this thread's id to build the
    // reports.
    testing_support::EmitThreadMark();
    scenario->second();
    return 0;
}

// --- the expectations -------------------------------------------------------

struct ExpectedReport {
    CheckSite site;
    // The system's message for the failing code, or empty for a check that has none to give.
    std::string context;
};

struct SiteCase {
    std::string scenario;
    std::vector<ExpectedReport> reports;
    std::vector<std::string> observations;
};

// Both ends are included: Doubling(512, 2048) gives "512 1024 2048". The first size must not be 0,
// which doubling would never move past the last.
std::string Doubling(size_t first, size_t last) {
    std::vector<size_t> sizes;
    for (size_t size = first; size <= last; size *= 2) sizes.push_back(size);
    return SizesText(sizes);
}

// One failure can give two reports, the inner check first: when the 2048-byte buffer is refused,
// Create reports its own check and then GetPathByPIDL reports that Create failed. A path that
// never fits is tried with 18 sizes, from 2048 to 268435456, before the limit check stops it.
std::vector<SiteCase> SiteCases() {
    const std::string none;
    return {
        {"shell allocator fails",
         {{SHELL_ALLOCATOR, SystemMessage(FAILING_STATUS)}},
         {"attach true", "allocator calls: "}},
        {"create fails",
         {{CHUNK_CREATE, none}},
         {"create false, valid false, heap: malloc 32 #1, free #1, malloc 64 null"}},
        {"attach null",
         {{CHUNK_ATTACH, none}},
         {"attach false, valid false", "allocator calls: Free A, Release"}},
        {"null list",
         {{CHUNK_ATTACH, none}},
         {"path (null), sizes tried: , allocator calls: Release"}},
        {"path buffer fails",
         {{CHUNK_CREATE, none}, {PIDL_CREATE, none}},
         {"path (null), sizes tried: , allocator calls: Free A, Release"}},
        {"not in the file system",
         {{PIDL_PATH, none}},
         {"path (null), sizes tried: 2048, allocator calls: Free A, Release"}},
        {"path never fits",
         {{PIDL_LIMIT, none}},
         {"path (null), sizes tried: " + Doubling(2048, 0x10000000) +
              ", allocator calls: Free A, Release",
          "unterminated blocks measured: 0"}},
        {"folder location fails",
         {{FOLDER_LOCATION, SystemMessage(FAILING_FOLDER_STATUS)}},
         {"path \\Quillorn\\Log.txt in 19 bytes, shell asked 0 times"}},
        {"temporary path fails",
         {{TEMPORARY_REQUIRED, SystemMessage(TEMPORARY_ERROR)}},
         {"path (null), sizes tried: 512"}},
        {"temporary buffer fails",
         {{CHUNK_CREATE, none}, {TEMPORARY_CREATE, none}},
         {"path (null), sizes tried: "}},
        {"temporary path keeps growing",
         {{TEMPORARY_LIMIT, none}},
         {"path (null), sizes tried: " + Doubling(512, 0x10000000)}},
        {"navigator out of memory", {{CHUNK_CREATE, none}}, {"path (null)"}},
    };
}

// GoogleTest finds this by its name and prints the scenario instead of the bytes of the structure.
void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.scenario; }

class CheckSiteTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(CheckSiteTest, ReportsTheFailedStepOnTheDebuggerConsole) {
    const SiteCase& c = GetParam();
    const testing_support::MarkedCapture child =
        testing_support::RunMarkedChild("ShellCheckSite", {c.scenario});
    // A crash or an unknown scenario stops the test here, before its strings are compared.
    ASSERT_EQ(0u, child.exit_code);
    ASSERT_NE("", child.thread);
    std::vector<std::string> expected;
    for (const ExpectedReport& report : c.reports) {
        // A line of 0 means that the header no longer holds the check as the site spells it, so
        // the site needs updating.
        ASSERT_NE(0, LineOfCheck(report.site)) << report.site.expression;
        // Qualified, because the plain name means the structure declared above.
        expected.push_back(
            check_reports::ExpectedReport(child.thread, report.site, report.context));
    }
    expected.insert(expected.end(), c.observations.begin(), c.observations.end());
    // The whole list is compared, so an extra, missing or reordered string fails the case.
    EXPECT_EQ(expected, child.strings);
}

// GoogleTest does not accept spaces in a test name, so "null list" becomes "nulllist". Scenario
// names must still differ once their spaces are gone.
std::string CaseName(const ::testing::TestParamInfo<SiteCase>& info) {
    std::string name;
    for (char character : info.param.scenario)
        if (isalnum(static_cast<unsigned char>(character))) name += character;
    return name;
}

INSTANTIATE_TEST_SUITE_P(ShellSupport, CheckSiteTest, ::testing::ValuesIn(SiteCases()), CaseName);

}  // namespace
