// Several processes append to the same "Log.txt" at once, each with a handle
// of its own, as the modules of one driver loaded by several hosts do.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileOnlyLogger.h"
#include "QuillornFolder.h"

using testing_support::QuillornFolder;

namespace {

// Child processes each append numbered lines through a logger, and the test then splits the log at
// CR LF and ticks each line off a map. LineOf builds the text on both sides, so what is written
// and what is expected cannot drift apart. The log is read only once the children's exit codes are
// in.
const int WRITERS = 3;
const int LINES_PER_WRITER = 5000;

// The size check in the test needs every line to be equally long: that holds for writers 0 to 9
// and lines up to 99999.
std::string LineOf(int writer, int line) {
    char text[96];
    snprintf(text, sizeof text, "writer %d line %05d of the text that every writer appends", writer,
             line);
    return text;
}

// Appends LINES_PER_WRITER lines as writer args[0], as fast as it can.
CHILD_SCENARIO(AppendManyLines) {
    const int writer = std::stoi(args.at(0));
    FileOnlyLogger logger;
    for (int line = 0; line < LINES_PER_WRITER; ++line)
        logger.PrintLine("%s", LineOf(writer, line).c_str());
    return 0;
}

TEST(ConcurrentWriters, EveryLineOfEveryProcessLandsWholeAtTheEnd) {
    QuillornFolder folder;
    const std::string earlier = "a line from before\r\n";
    folder.WriteLog(earlier);
    std::vector<std::vector<std::string>> args;
    for (int writer = 0; writer < WRITERS; ++writer) args.push_back({std::to_string(writer)});
    for (const auto& result : testing_support::RunChildrenTogether("AppendManyLines", args))
        ASSERT_EQ(0u, result.exit_code);

    std::map<std::string, int> expected;
    for (int writer = 0; writer < WRITERS; ++writer)
        for (int line = 0; line < LINES_PER_WRITER; ++line) expected[LineOf(writer, line)] = 0;

    const std::string log = folder.Log();
    // A writer that truncated the file or wrote from its start would damage this first line.
    ASSERT_EQ(0u, log.compare(0, earlier.size(), earlier));
    int whole = 0;
    std::vector<std::string> broken;
    for (size_t at = earlier.size(); at < log.size();) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        const auto found = expected.find(log.substr(at, end - at));
        // The count makes a second copy of a line broken, not whole.
        if (found != expected.end() && found->second++ == 0)
            ++whole;
        else if (broken.size() < 3)
            broken.push_back(log.substr(at, end - at));
        // After a last line without CR LF this passes log.size() and ends the loop.
        at = end + 2;
    }
    EXPECT_EQ(WRITERS * LINES_PER_WRITER, whole);
    // 20 + 15000 * (57 + 2) = 885020 bytes; this also notices a missing final CR LF, which the
    // loop accepts.
    EXPECT_EQ(earlier.size() + WRITERS * LINES_PER_WRITER * (LineOf(0, 0).size() + 2), log.size());
    // front() is evaluated only on failure, when broken has an element.
    EXPECT_TRUE(broken.empty()) << "first broken line: " << broken.front();
}

}  // namespace
