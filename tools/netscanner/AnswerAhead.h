#ifndef TOOLS_NETSCANNER_ANSWERAHEAD_H
#define TOOLS_NETSCANNER_ANSWERAHEAD_H

// The answer to the command that a client is likely to send next, made by
// a thread of its own while the client still reads the current answer. A
// host reads a page band after band with the same READ IMAGE command, and
// the device computes its page pixel by pixel: made ahead, the next band's
// pixels cost the host no time.
//
// The answer is made on a copy of the device, so the device itself changes
// only when the client does send that command: it then takes the copy's
// state, which is exactly the state the command would have left.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "SimProtocol.h"
#include "SimulatedScanner.h"

namespace netscanner {

class AnswerAhead {
public:
    // `limit`: the largest answer made ahead; a longer one is not.
    explicit AnswerAhead(unsigned long limit);
    ~AnswerAhead();
    AnswerAhead(const AnswerAhead&) = delete;
    AnswerAhead& operator=(const AnswerAhead&) = delete;

    // Starts making the answer that `device` would give to `command`.
    void Prepare(const sim::SimulatedScanner& device, const unsigned char* command,
                 unsigned long length);

    // When `bytes` are the command prepared and its whole answer was made:
    // waits until it is, puts the device's state after it in `device`, and
    // returns the answer's size (its bytes in Answer()). Else 0, and the
    // answer made ahead is dropped.
    unsigned long Claim(const unsigned char* bytes, unsigned long length,
                        sim::SimulatedScanner& device);
    const unsigned char* Answer() const { return answer.data(); }

private:
    void Work();
    void MakeAnswer();

    const unsigned long limit;
    std::mutex guard;
    std::condition_variable changed;
    bool working = false;   // a command waits for its answer, or is being answered
    bool prepared = false;  // an answer is made or being made
    bool stopping = false;
    sim::SimulatedScanner ahead;
    unsigned char command[sim::LONGEST_COMMAND];
    unsigned long command_length = 0;
    std::vector<unsigned char> answer;
    unsigned long answer_size = 0;  // 0: the whole answer did not fit
    std::thread worker;
};

}  // namespace netscanner

#endif
