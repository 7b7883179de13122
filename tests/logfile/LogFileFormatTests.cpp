// What the file logger writes into the real "Log.txt" of the test prefix, and
// how it shares the file's append lock with other writers.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "FileOnlyLogger.h"
#include "QuillornFolder.h"
#include "services/win/PrintingPolicyFile.h"

using testing_support::QuillornFolder;

namespace {

TEST(LogFileFormat, CreatesMissingFileAtOnceAndWritesThreeLettersAsFiveBytes) {
    QuillornFolder folder;
    FileOnlyLogger logger;
    EXPECT_TRUE(folder.LogExists()) << "the file is made by the policy, before any line";
    EXPECT_EQ("", folder.Log());
    logger.PrintLine("abc");
    EXPECT_EQ("abc\r\n", folder.Log());
}

TEST(LogFileFormat, AppendsBehindExistingLinesWithEveryByteUnchanged) {
    QuillornFolder folder;
    const std::string earlier = "earlier line\r\nand one more\r\n";
    folder.WriteLog(earlier);
    // Every byte from 0x01 to 0xFF, LF among them: a line feed inside a
    // message is written as it is, only the line's end becomes CR LF.
    std::string all_bytes;
    for (int byte = 1; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
    {
        FileOnlyLogger logger;
        logger.PrintLine("%s", all_bytes.c_str());
    }
    {
        FileOnlyLogger reopened;
        reopened.PrintLine("next %d", 2);
    }
    EXPECT_EQ(earlier + all_bytes + "\r\n" + "next 2\r\n", folder.Log());
}

TEST(LogFileFormat, PrintTextTurnsEachLineFeedIntoCrLfAndCutsWhatWouldNotFit) {
    const std::string filler(1020, 'a');
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"x\ny", "x\r\ny"},
        {"x\r\ny", "x\r\r\ny"},
        {"xy", "xy"},
        {"\n\n", "\r\n\r\n"},
        // 1023 characters at most: the second CR LF would end beyond them.
        {filler + "\nb\n", filler + "\r\nb"},
    };
    QuillornFolder folder;
    FileOnlyLogger logger;
    for (const auto& c : cases) {
        const std::string before = folder.Log();
        logger.PrintText("%s", c.text.c_str());
        EXPECT_EQ(before + c.written, folder.Log()) << "text of " << c.text.size() << " bytes";
    }
}

// The append lock of the log file, as any other writer of it holds it.
class ForeignAppendLock {
public:
    ForeignAppendLock() {
        char name[printing_policy_file::APPEND_LOCK_NAME_SIZE];
        printing_policy_file::MakeAppendLockName(QuillornFolder::LogPath().c_str(), name);
        mutex = ::CreateMutexA(NULL, FALSE, name);
    }
    ~ForeignAppendLock() { ::CloseHandle(mutex); }
    HANDLE Handle() const { return mutex; }

private:
    HANDLE mutex;
};

TEST(LogFileAppendLock, WriterThatHoldsTheLockTooLongDelaysTheLineButLosesNothing) {
    QuillornFolder folder;
    FileOnlyLogger logger;
    ForeignAppendLock lock;
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock.Handle(), 0));
    bool printed = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] { printed = logger.policy.Print("late\r\n"); });
    writer.join();
    const long long waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
    ::ReleaseMutex(lock.Handle());
    EXPECT_TRUE(printed);
    EXPECT_EQ("late\r\n", folder.Log());
    // The writer waits out the whole bound before it writes without the lock
    // (a little less than the bound allows for the clocks' granularity).
    EXPECT_GE(waited_ms, static_cast<long long>(printing_policy_file::APPEND_LOCK_TIMEOUT_MS) - 20);
}

// Milliseconds that `print` takes on a thread of its own (the test's thread
// may hold the lock, and a mutex lets its owner in again).
template <class Print>
long long MillisecondsOnAnotherThread(Print print) {
    const auto start = std::chrono::steady_clock::now();
    std::thread(print).join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// A holder that does not move on costs a writer one wait, not one per text;
// once the lock is free again the writer takes it, and waits for it again
// when it is next held.
TEST(LogFileAppendLock, StuckHolderCostsOneWaitUntilTheLockIsFreeAgain) {
    QuillornFolder folder;
    FileOnlyLogger logger;
    ForeignAppendLock lock;
    const long long BOUND_MS = printing_policy_file::APPEND_LOCK_TIMEOUT_MS;
    const auto line = [&](const char* text) {
        return MillisecondsOnAnotherThread([&] { logger.PrintLine("%s", text); });
    };
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock.Handle(), 0));
    EXPECT_GE(line("first"), BOUND_MS - 20);
    for (const char* text : {"second", "third"}) EXPECT_LT(line(text), BOUND_MS / 2) << text;
    ::ReleaseMutex(lock.Handle());

    EXPECT_LT(line("free"), BOUND_MS / 2);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock.Handle(), 0));
    EXPECT_GE(line("held again"), BOUND_MS - 20);
    ::ReleaseMutex(lock.Handle());
    EXPECT_EQ("first\r\nsecond\r\nthird\r\nfree\r\nheld again\r\n", folder.Log());
}

TEST(LogFileAppendLock, LockAbandonedByAnEndedWriterIsTakenAndReleased) {
    QuillornFolder folder;
    FileOnlyLogger logger;
    ForeignAppendLock lock;
    DWORD taken = WAIT_FAILED;
    std::thread([&] { taken = ::WaitForSingleObject(lock.Handle(), 0); }).join();
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), taken);
    std::thread([&] { logger.PrintLine("after"); }).join();
    // Had the writer kept the lock, its end would have abandoned it again.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(lock.Handle(), 0));
    ::ReleaseMutex(lock.Handle());
    EXPECT_EQ("after\r\n", folder.Log());
}

TEST(LogFileAppendLock, NameDependsOnThePathAloneWithoutRegardToCase) {
    char lower[printing_policy_file::APPEND_LOCK_NAME_SIZE];
    char upper[printing_policy_file::APPEND_LOCK_NAME_SIZE];
    char other[printing_policy_file::APPEND_LOCK_NAME_SIZE];
    printing_policy_file::MakeAppendLockName("c:\\users\\me\\quillorn\\log.txt", lower);
    printing_policy_file::MakeAppendLockName("C:\\Users\\Me\\Quillorn\\Log.txt", upper);
    printing_policy_file::MakeAppendLockName("C:\\Users\\Me\\Quillorn\\Log2.txt", other);
    EXPECT_STREQ(lower, upper);
    EXPECT_STRNE(lower, other);
    // A kernel object name may hold no backslash but that of its namespace.
    EXPECT_EQ(0, strncmp(lower, "Local\\", 6));
    EXPECT_EQ(nullptr, strchr(lower + 6, '\\'));
}

}  // namespace
