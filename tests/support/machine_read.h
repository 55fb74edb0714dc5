// The emulated MZ-700 reading a recording as its monitor does when told to load (the tests' tape
// reader, tests/z80/tape_reader.asm), and the check that goes with it: whatever the machine
// loads, mztape's decoder must read to the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/mz700.h"

struct MachineRead {
  bool loaded;         // the reader stopped with status 0
  int status;          // 0 loaded, 1 header failed, 2 body failed, -1 still reading at the end
  std::string header;  // the 128 bytes at 10F0H
  std::string body;    // the header's Size bytes at its load address (as far as it got)
  uint64_t tstates;    // the run's length
  double tapeSecond;   // where the tape stood when it stopped
};

struct MachineSetup {
  double clockHz = kMz700ClockJapan;
  double speed = 1.0;        // tape speed against the recording's
  double startSecond = 0.0;  // where the tape stands when the motor starts
};

// Runs the reader from the start of its wait for the motor, until it stops or the recording (at
// its speed) has run out, plus a second. On a machine of its own, or on `machine` (made at the
// setup's clock), which a test may then run on from where the reader stopped.
MachineRead ReadLikeMonitor(const Samples& samples, uint32_t rate, const MachineSetup& setup = {},
                            Mz700* machine = nullptr);

// The rule the decoder keeps: when the machine loaded a file, the decoder finds it in the same
// recording played at the same speed, sound, with the same header and body (or, when it is a
// turbo tape's loader, as the loader of the program it reports). An empty string when it holds
// (or the machine loaded nothing); else what differs.
std::string DecoderAgreesWithMachine(const Samples& samples, uint32_t rate, double speed,
                                     const MachineRead& read);
