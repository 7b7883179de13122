#include "AnswerAhead.h"

#include <string.h>

namespace netscanner {

AnswerAhead::AnswerAhead(unsigned long limit)
    : limit(limit), answer(limit), worker([this] { Work(); }) {}

AnswerAhead::~AnswerAhead() {
    {
        std::lock_guard<std::mutex> lock(guard);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void AnswerAhead::Prepare(const sim::SimulatedScanner& device, const unsigned char* bytes,
                          unsigned long length) {
    if (length > sizeof(command)) return;
    {
        std::unique_lock<std::mutex> lock(guard);
        changed.wait(lock, [this] { return !working; });
        ahead = device;
        memcpy(command, bytes, length);
        command_length = length;
        working = true;
        prepared = true;
    }
    changed.notify_all();
}

unsigned long AnswerAhead::Claim(const unsigned char* bytes, unsigned long length,
                                 sim::SimulatedScanner& device) {
    std::unique_lock<std::mutex> lock(guard);
    if (!prepared) return 0;
    prepared = false;
    const bool same = length == command_length && memcmp(bytes, command, length) == 0;
    // The answer made ahead is waited for even when it is dropped: the
    // next Prepare reuses its buffer.
    changed.wait(lock, [this] { return !working; });
    if (!same || answer_size == 0) return 0;
    device = ahead;
    return answer_size;
}

void AnswerAhead::Work() {
    std::unique_lock<std::mutex> lock(guard);
    for (;;) {
        changed.wait(lock, [this] { return working || stopping; });
        if (stopping) return;
        lock.unlock();
        MakeAnswer();
        lock.lock();
        working = false;
        changed.notify_all();
    }
}

// Runs while `working` is set: nothing else touches the copy then.
void AnswerAhead::MakeAnswer() {
    ahead.Accept(command, command_length);
    unsigned long size = 0;
    while (size < limit && ahead.Pending() != 0) {
        const unsigned long room = limit - size;
        // The device's deliberate empty read moves nothing; asking again
        // goes on where it stopped.
        size +=
            ahead.Serve(answer.data() + size, room < sim::MAX_TRANSFER ? room : sim::MAX_TRANSFER);
    }
    answer_size = ahead.Pending() == 0 ? size : 0;
}

}  // namespace netscanner
