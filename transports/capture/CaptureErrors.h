#ifndef TRANSPORTS_CAPTURE_CAPTUREERRORS_H
#define TRANSPORTS_CAPTURE_CAPTUREERRORS_H

// The last-error codes that the record and replay modules leave when they
// fail a call for a reason of their own (docs/record-and-replay.md). Bit 29
// marks a code as an application's own, so none of them is a system code.
// The I/O manager's trace prints them in decimal, given after each.

namespace capture {

// The settings file beside the module is missing.               536870913
const unsigned long ERROR_NO_SETTINGS = 0x20000001;
// The settings file lacks a value the module needs ("Module").  536870914
const unsigned long ERROR_BAD_SETTINGS = 0x20000002;
// The module named in the settings file does not load.          536870915
const unsigned long ERROR_NO_FORWARDED_MODULE = 0x20000003;
// The forwarded module exports no "CreateDevicePort".           536870916
const unsigned long ERROR_NO_FORWARDED_FACTORY = 0x20000004;
// The capture file cannot be created (record) or read (replay). 536870917
const unsigned long ERROR_NO_CAPTURE = 0x20000005;
// The capture file does not begin with "iocapture 1".           536870918
const unsigned long ERROR_NOT_A_CAPTURE = 0x20000006;
// Replay: the call differs from the recorded one.               536870929
const unsigned long ERROR_REPLAY_DIFFERENCE = 0x20000011;
// Replay: the capture has no recorded call left for this one.   536870930
const unsigned long ERROR_REPLAY_END = 0x20000012;
// Strict replay: stopped at an earlier difference.              536870931
const unsigned long ERROR_REPLAY_STOPPED = 0x20000013;

}  // namespace capture

#endif
