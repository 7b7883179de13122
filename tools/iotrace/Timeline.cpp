/*
 * Tells transfers (writes and reads) from opens and closes, counts bytes for transfers alone, and
 * marks each call from what the tracker kept of the call before it, so a session's calls must come
 * in order through one tracker.
 */
#include "Timeline.h"

namespace iotrace {

// Both the byte count and the tracker rest on this test, so a kind added here would count towards
// the bytes and take part in transactions too.
bool IsTransfer(const TimelineCall& call) {
    return call.kind == capture::CALL_WRITE || call.kind == capture::CALL_READ;
}

// For an open or a close the result is 0 whatever `done` holds, so a caller can sum over calls of
// mixed kinds without filtering them first.
uint64_t MovedBytes(const TimelineCall& call) { return IsTransfer(call) ? call.done : 0; }

// The caller must have set `kind` and `failed` already, since both are read here and kept for the
// next call. For a write, an empty read marked failed, a read and a write, the first and fourth
// calls start transactions and the third is a retry.
void TransactionTracker::Mark(TimelineCall* call) {
    // An open or a close leaves here with its own two marks untouched, so they keep the defaults
    // of a fresh TimelineCall.
    if (!IsTransfer(*call)) {
        // Clearing this flag is enough: `last_kind` and `last_failed` keep their old values, but
        // they count only while a transaction is open. A read that follows a failed read across a
        // close is therefore no retry.
        in_transaction = false;
        return;
    }
    // A read also starts a transaction when none is open, though a read after a write stays in the
    // write's. Writes in a row share one as well: of write, write, read, read, write, the first
    // and the fifth start transactions.
    call->starts_transaction =
        !in_transaction || (call->kind == capture::CALL_WRITE && last_kind == capture::CALL_READ);
    // This must come before the state is updated below, or the call would be compared with itself.
    // A retry never starts a transaction, as it needs an open one and a last call of the same
    // kind. After two failed reads in a row, the second is a retry, and so is a third read.
    call->retry = in_transaction && last_kind == call->kind && last_failed;
    in_transaction = true;
    last_kind = call->kind;
    last_failed = call->failed;
}

}  // namespace iotrace
