#ifndef TOOLS_IOTRACE_TRACEDIGEST_H
#define TOOLS_IOTRACE_TRACEDIGEST_H

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "HeadAndTail.h"
#include "Timeline.h"

namespace iotrace {

// What the page keeps of a trace of any length, each part bounded so that
// the page stays a few megabytes: the totals; the sessions and the failures
// (the first and the last ones when there are too many); the calls in bins
// over the whole trace, each bin summing its calls; and the details of the
// first and the last calls and, between them, of those around failures and
// session starts.
class TraceDigest : public TraceSink {
public:
    // Sessions, and failures, kept at each end of the trace.
    static constexpr size_t SESSIONS_AT_EACH_END = 1000;
    static constexpr size_t FAILURES_AT_EACH_END = 1500;
    static constexpr size_t BIN_COUNT = 4096;
    // Calls kept in a block of consecutive calls: the unit of details.
    static constexpr size_t DETAIL_BLOCK = 64;
    // Details of every call up to the first, of the last LAST_DETAILS
    // calls, and of blocks with a failure or a session's start between,
    // MOST_DETAILS in all.
    static constexpr size_t ALL_DETAILS = 12500;
    static constexpr size_t LAST_DETAILS = 6400;
    static constexpr size_t MOST_DETAILS = 25000;
    // Bytes kept of each call, and of all calls together.
    static constexpr size_t CALL_BYTES = 32;
    static constexpr size_t ALL_BYTES = 400000;
    // Distinct module paths and reasons for failed opens, and the longest
    // text kept of each of them and of a session's time and thread.
    static constexpr size_t MOST_TEXTS = 64;
    static constexpr size_t LONGEST_TEXT = 260;
    static constexpr size_t LONGEST_PREFIX_PART = 16;

    struct Session {
        size_t number = 0;
        uint64_t line = 0;
        std::string time;
        std::string thread;
        size_t module = 0;  // in Modules()
        uint64_t start_ms = 0, end_ms = 0;
        uint64_t first_call = 0, calls = 0;
        uint64_t transactions = 0, failed_transactions = 0;
        uint64_t written = 0, read = 0, failed_calls = 0, retries = 0;
        SessionOutcome outcome = OUTCOME_UNFINISHED;
    };

    enum FailureKind { FAILED_CALL, RETRY, FAILED_TRANSACTION, FAILED_OPEN };
    struct Failure {
        FailureKind kind = FAILED_CALL;
        size_t session = 0;
        uint64_t call = 0;  // the call's index; of a failed open, the next call's
        uint64_t line = 0;  // of the input
        uint64_t at_ms = 0;
        uint64_t ms = 0;
        uint64_t error = 0;
        capture::CallKind call_kind = capture::CALL_OPEN;
        size_t message = 0;  // a failed open's lines, in Reasons(); 0: none
    };

    struct Bin {
        uint64_t calls = 0, bytes = 0, failures = 0, retries = 0;
    };

    struct Detail {
        TimelineCall call;  // its bytes cut to CALL_BYTES
        uint64_t index = 0;
        size_t session = 0;
        uint64_t transaction = 0;  // 1-based over the trace; 0 for open and close
    };

    struct Totals {
        uint64_t sessions = 0, calls = 0, transactions = 0, failed_transactions = 0;
        uint64_t written = 0, read = 0, failed_calls = 0, retries = 0, failed_opens = 0;
        uint64_t end_ms = 0;
    };

    TraceDigest();

    size_t BeginSession(const SessionStart& start) override;
    void Call(size_t session, const TimelineCall& call) override;
    void Module(size_t session, const std::string& path) override;
    void OpenFailure(size_t session, uint64_t line, const std::string& message) override;
    void EndSession(size_t session, SessionOutcome outcome) override;
    // Keeps the last blocks of details; call once, after the input.
    void Finish();

    const Totals& Sums() const { return totals; }
    const HeadAndTail<Session>& Sessions() const { return sessions; }
    const HeadAndTail<Failure>& Failures() const { return failures; }
    // Index 0 is the empty text, for none or one beyond MOST_TEXTS.
    const std::vector<std::string>& Modules() const { return modules; }
    const std::vector<std::string>& Reasons() const { return reasons; }
    const std::vector<Bin>& Bins() const { return bins; }
    uint64_t BinMs() const { return bin_ms; }
    // By their start on the clock.
    const std::vector<Detail>& Details() const { return details; }
    // Where details were left out: [from, to] on the clock.
    const std::vector<std::pair<uint64_t, uint64_t>>& Gaps() const { return gaps; }

private:
    struct OpenSession {
        Session row;
        bool in_transaction = false;
        uint64_t transaction_first_call = 0, transaction_at = 0, transaction_line = 0;
        bool last_failed = false;
        capture::CallKind last_kind = capture::CALL_OPEN;
    };

    void EndTransaction(OpenSession* session);
    void AddFailure(FailureKind kind, size_t session, uint64_t call, const TimelineCall& timed);
    void AddToBins(const TimelineCall& call);
    void AddDetail(const Detail& detail, bool notable);
    void EndBlock();
    void Drop(uint64_t number, const std::vector<Detail>& dropped);

    Totals totals;
    std::map<size_t, OpenSession> open_sessions;
    HeadAndTail<Session> sessions;
    HeadAndTail<Failure> failures;
    std::vector<std::string> modules;
    std::vector<std::string> reasons;
    std::vector<Bin> bins;
    uint64_t bin_ms = 1;
    std::vector<Detail> details;
    std::vector<Detail> block;  // details of the block under way
    bool block_notable = false;
    uint64_t blocks = 0;  // ended so far
    // The last blocks not kept otherwise, with their numbers; the oldest
    // makes room for a new one and leaves a gap.
    std::deque<std::pair<uint64_t, std::vector<Detail>>> last_blocks;
    size_t last_calls = 0;
    uint64_t last_gap_block = UINT64_MAX;
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    bool session_began = false;
    size_t bytes_kept = 0;
};

}  // namespace iotrace

#endif
