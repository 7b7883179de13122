#include "Timeline.h"

namespace iotrace {
namespace {

bool IsTransfer(const TimelineCall& call) {
    return call.kind == capture::CALL_WRITE || call.kind == capture::CALL_READ;
}

}  // namespace

unsigned long MovedBytes(const TimelineCall& call) { return IsTransfer(call) ? call.done : 0; }

void GroupTransactions(Timeline* timeline) {
    timeline->transactions.clear();
    const TimelineCall* previous = nullptr;
    for (size_t index = 0; index < timeline->calls.size(); ++index) {
        TimelineCall& call = timeline->calls[index];
        if (!IsTransfer(call)) {
            call.transaction = 0;
            previous = nullptr;
            continue;
        }
        const bool starts = previous == nullptr || (call.kind == capture::CALL_WRITE &&
                                                    previous->kind == capture::CALL_READ);
        if (starts) timeline->transactions.push_back(TimelineTransaction{index, index, false});
        TimelineTransaction& transaction = timeline->transactions.back();
        transaction.last_call = index;
        transaction.failed = call.failed;
        call.transaction = timeline->transactions.size();
        call.retry = previous != nullptr && previous->kind == call.kind && previous->failed;
        previous = &call;
    }
}

}  // namespace iotrace
