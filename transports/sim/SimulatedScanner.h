#ifndef TRANSPORTS_SIM_SIMULATEDSCANNER_H
#define TRANSPORTS_SIM_SIMULATEDSCANNER_H

#include "SimProtocol.h"
#include "TestPage.h"

namespace sim {

// The device behind the simulated port: takes command bytes, runs each
// command once it is complete, and serves its response. Knows nothing of
// transfer limits or of the port's open state (SimPort does).
class SimulatedScanner {
public:
    SimulatedScanner();

    // Takes all `length` command bytes.
    void Accept(const unsigned char* data, unsigned long length);

    // Moves up to `length` bytes of the pending response into `out` and
    // returns their count: 0 when nothing is pending, and once in the port's
    // life for the deliberate empty image read.
    unsigned long Serve(unsigned char* out, unsigned long length);

    // The bytes of the pending response not yet served.
    unsigned long Pending() const { return head_length + image_length - served; }

private:
    static unsigned long CommandLength(unsigned char code);
    void Run();
    void Identify();
    void SetParameters();
    void ReadImage();
    void AnswerStatus(unsigned char status);
    bool SkipsThisImageRead();

    unsigned char command[LONGEST_COMMAND];
    unsigned long command_length;

    TestPage page;
    bool has_parameters;
    unsigned long page_position;

    // The pending response: `head_length` bytes of `head`, then, for READ
    // IMAGE, `image_length` page bytes from `image_start`. `served` counts
    // the bytes of it already read.
    unsigned char head[IDENTIFY_RESPONSE_SIZE];
    unsigned long head_length;
    unsigned long image_start;
    unsigned long image_length;
    unsigned long served;

    unsigned long image_reads;
};

}  // namespace sim

#endif
