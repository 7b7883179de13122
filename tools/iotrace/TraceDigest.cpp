/*
 * Condenses the events of a trace, as they arrive, into totals, session rows, failures, bins and a
 * bounded choice of call details. Call does most of the work: it updates the session's row and the
 * totals, then passes the call on to the failures, the bins and the current block of details.
 * EndBlock decides for whole blocks what is kept, and Drop notes the gaps. A session is begun
 * before its calls and ended after them; Finish comes last and puts the details in order.
 */
#include "TraceDigest.h"

#include <algorithm>

namespace iotrace {

namespace {

// The index of `text` (cut to LONGEST_TEXT) in `texts`, added while there
// is room; 0, the empty text, when there is none.
size_t IndexOf(std::vector<std::string>* texts, const std::string& text) {
    const std::string kept = text.substr(0, TraceDigest::LONGEST_TEXT);
    auto known = std::find(texts->begin(), texts->end(), kept);
    // The insertion may move the vector's storage, so the iterator it returns replaces the old
    // one.
    if (known == texts->end() && texts->size() < TraceDigest::MOST_TEXTS)
        known = texts->insert(texts->end(), kept);
    return known == texts->end() ? 0 : known - texts->begin();
}

}  // namespace

// One empty text in each list makes index 0 mean none. The bins have their full number from the
// start, so AddToBins never has to grow them.
TraceDigest::TraceDigest()
    : sessions(SESSIONS_AT_EACH_END),
      failures(FAILURES_AT_EACH_END),
      modules(1),
      reasons(1),
      bins(BIN_COUNT) {}

size_t TraceDigest::BeginSession(const SessionStart& start) {
    const size_t number = static_cast<size_t>(totals.sessions++);
    OpenSession& open = open_sessions[number];
    open.row.number = number;
    open.row.line = start.line;
    open.row.time = start.time.substr(0, LONGEST_PREFIX_PART);
    open.row.thread = start.thread.substr(0, LONGEST_PREFIX_PART);
    // Provisional values for a session that may never make a call; its first call replaces the
    // start and the call index.
    open.row.start_ms = open.row.end_ms = totals.end_ms;
    open.row.first_call = totals.calls;
    session_began = true;
    return number;
}

// The number must be that of a session begun and not yet ended, since the lookup creates an empty
// entry for an unknown one.
void TraceDigest::Call(size_t number, const TimelineCall& call) {
    OpenSession& open = open_sessions[number];
    Session& row = open.row;
    const uint64_t index = totals.calls++;
    if (row.calls++ == 0) {
        row.first_call = index;
        row.start_ms = call.start_ms;
    }
    // The maximum is needed because a long call can end after a later one has ended.
    row.end_ms = std::max(row.end_ms, call.start_ms + call.ms);
    totals.end_ms = std::max(totals.end_ms, call.start_ms + call.ms);
    // This must precede the update of last_failed below: the old transaction is judged by its own
    // last call, not by the one arriving now. A failed write followed by a successful retry in the
    // same transaction therefore does not count as a failed transaction.
    if (!IsTransfer(call) || call.starts_transaction) EndTransaction(&open);
    if (call.starts_transaction) {
        open.in_transaction = true;
        open.transaction_first_call = index;
        open.transaction_at = call.start_ms;
        open.transaction_line = call.line;
        ++row.transactions;
        ++totals.transactions;
    }
    open.last_failed = call.failed;
    open.last_kind = call.kind;
    if (call.kind == capture::CALL_WRITE) row.written += call.done, totals.written += call.done;
    if (call.kind == capture::CALL_READ) row.read += call.done, totals.read += call.done;
    if (call.failed) {
        ++row.failed_calls;
        ++totals.failed_calls;
        AddFailure(FAILED_CALL, number, index, call);
    }
    // Tested apart from the failure, so a retry that fails again adds two entries to the index.
    if (call.retry) {
        ++row.retries;
        ++totals.retries;
        AddFailure(RETRY, number, index, call);
    }
    AddToBins(call);
    Detail detail;
    detail.call = call;
    detail.index = index;
    detail.session = number;
    detail.transaction = IsTransfer(call) ? totals.transactions : 0;
    AddDetail(detail, call.failed || call.retry);
}

void TraceDigest::Module(size_t number, const std::string& path) {
    open_sessions[number].row.module = IndexOf(&modules, path);
}

void TraceDigest::OpenFailure(size_t number, uint64_t line, const std::string& message) {
    ++totals.failed_opens;
    Failure failure;
    failure.kind = FAILED_OPEN;
    failure.session = number;
    failure.call = totals.calls;
    failure.at_ms = totals.end_ms;
    failure.line = line;
    failure.message = IndexOf(&reasons, message);
    failures.Add(failure);
}

// An unknown or already ended number is ignored. The open transaction is closed first, so that its
// failure is counted before the row is added to the sessions.
void TraceDigest::EndSession(size_t number, SessionOutcome outcome) {
    auto open = open_sessions.find(number);
    if (open == open_sessions.end()) return;
    EndTransaction(&open->second);
    open->second.row.outcome = outcome;
    sessions.Add(open->second.row);
    open_sessions.erase(open);
}

void TraceDigest::Finish() {
    EndBlock();
    for (const auto& last : last_blocks)
        details.insert(details.end(), last.second.begin(), last.second.end());
    last_blocks.clear();
    // Notable blocks may have entered the details ahead of older blocks still waiting in
    // last_blocks, so the order is restored here. Calls with equal starts keep the order in which
    // they were added.
    std::stable_sort(details.begin(), details.end(), [](const Detail& a, const Detail& b) {
        return a.call.start_ms < b.call.start_ms;
    });
}

void TraceDigest::EndTransaction(OpenSession* open) {
    if (!open->in_transaction) return;
    open->in_transaction = false;
    if (!open->last_failed) return;
    ++open->row.failed_transactions;
    ++totals.failed_transactions;
    // Made up to carry the place of the transaction's first call into AddFailure, so the entry
    // points to where the transaction began and not to the call that failed last.
    TimelineCall first;
    first.kind = capture::CALL_WRITE;
    first.start_ms = open->transaction_at;
    first.line = open->transaction_line;
    AddFailure(FAILED_TRANSACTION, open->row.number, open->transaction_first_call, first);
}

void TraceDigest::AddFailure(FailureKind kind, size_t session, uint64_t call,
                             const TimelineCall& timed) {
    Failure failure;
    failure.kind = kind;
    failure.session = session;
    failure.call = call;
    failure.at_ms = timed.start_ms;
    failure.line = timed.line;
    failure.ms = timed.ms;
    failure.error = timed.error;
    failure.call_kind = timed.kind;
    failures.Add(failure);
}

// The bins cover [0, BIN_COUNT * bin_ms); a call beyond doubles their
// width, each bin then taking two, until it falls in one.
void TraceDigest::AddToBins(const TimelineCall& call) {
    // With 1 ms bins a start at 5000 lies beyond 4095; one doubling makes the bins 2 ms wide and
    // puts the call in bin 2500. Merging upwards in place works because bin i is written only
    // after bins 2i and 2i + 1 are read. The upper half is then cleared, or its calls would count
    // twice.
    while (call.start_ms / bin_ms >= BIN_COUNT) {
        for (size_t i = 0; i < BIN_COUNT / 2; ++i) {
            const Bin& a = bins[2 * i];
            const Bin& b = bins[2 * i + 1];
            bins[i] = Bin{a.calls + b.calls, a.bytes + b.bytes, a.failures + b.failures,
                          a.retries + b.retries};
        }
        std::fill(bins.begin() + BIN_COUNT / 2, bins.end(), Bin());
        bin_ms *= 2;
    }
    Bin& bin = bins[call.start_ms / bin_ms];
    ++bin.calls;
    bin.bytes += MovedBytes(call);
    bin.failures += call.failed ? 1 : 0;
    bin.retries += call.retry ? 1 : 0;
}

void TraceDigest::AddDetail(const Detail& detail, bool notable) {
    block.push_back(detail);
    Bytes& bytes = block.back().call.bytes;
    // With 399990 bytes kept, a call may keep 10 rather than 32; with none left it is still kept,
    // without bytes. Drop gives room back.
    const size_t room = std::min(CALL_BYTES, ALL_BYTES - bytes_kept);
    if (bytes.size() > room) bytes.resize(room);
    bytes_kept += bytes.size();
    block_notable = block_notable || notable || session_began;
    session_began = false;
    if (block.size() == DETAIL_BLOCK) EndBlock();
}

void TraceDigest::EndBlock() {
    if (block.empty()) return;
    const size_t kept = details.size() + block.size();
    // Full blocks of 64 are kept up to 195 of them, 12480 calls. After that a notable block enters
    // only while 6400 places stay free for the last calls, that is up to 18600 details.
    if (kept <= ALL_DETAILS || (block_notable && kept + LAST_DETAILS <= MOST_DETAILS)) {
        details.insert(details.end(), block.begin(), block.end());
    } else {
        last_calls += block.size();
        last_blocks.emplace_back(blocks, std::move(block));
        // A hundred full blocks make 6400 calls, so the next one pushes out the oldest. The pop is
        // the loop's step because Drop still reads the front block.
        for (; last_calls > LAST_DETAILS; last_blocks.pop_front()) {
            last_calls -= last_blocks.front().second.size();
            Drop(last_blocks.front().first, last_blocks.front().second);
        }
    }
    ++blocks;
    block.clear();
    block_notable = false;
}

// A gap where the block was; one with the gap of the block before it.
void TraceDigest::Drop(uint64_t number, const std::vector<Detail>& dropped) {
    uint64_t from = UINT64_MAX, to = 0;
    for (const Detail& detail : dropped) {
        bytes_kept -= detail.call.bytes.size();
        from = std::min(from, detail.call.start_ms);
        to = std::max(to, detail.call.start_ms + detail.call.ms);
    }
    // The block numbers also count the kept blocks, so consecutive numbers mean nothing was kept
    // between two drops. The test for empty gaps matters for block 0, as the initial
    // last_gap_block plus one wraps to 0.
    if (!gaps.empty() && last_gap_block + 1 == number) {
        gaps.back().first = std::min(gaps.back().first, from);
        gaps.back().second = std::max(gaps.back().second, to);
    } else {
        gaps.emplace_back(from, to);
    }
    last_gap_block = number;
}

}  // namespace iotrace
