// An emulated MZ-700 for the tests: a Z80 (libz80ex) run instruction by instruction with every
// memory access timed to its T-state, 64 KiB of memory, the cassette input and motor on the 8255,
// and the wait states of the video RAM. Z80 code of ours (the tests' tape reader, mztape's turbo
// loader) runs on it against a recording, so a test shows what a real machine would load.
//
// The model, as far as the code under test can see it:
// - Memory: 64 KiB of RAM. $0000-$0FFF stands for the monitor ROM: the Z80 cannot write there
//   (the writes are counted), the tests place what they need there with PokeMz700. $E000-$E00F
//   is the memory-mapped I/O: $E002 is the 8255's port C, $E003 its control word; every other
//   I/O address reads $FF and ignores writes. No monitor ROM is ever part of it.
// - Port C ($E002): bits 0-3 read back what was written (the outputs); bit 4 is the motor sense
//   (1 while the motor runs); bit 5 the cassette input, the recording's level at the very T-state
//   of the read; bits 6 and 7 read 0. A rising edge of bit 3 (written at $E002, or set through the
//   control word at $E003) toggles the motor; the tape moves only while the motor runs, at once
//   at its speed (no run-up).
// - The read circuit squares the signal: the samples joined by straight lines (the sound card's
//   output, roughly), then a comparator with hysteresis that goes high when the signal rises above
//   +h and low when it falls below -h, h a tenth of the recording's peak. Noise smaller than that
//   near a pulse's flat top never flips it; a band-limited edge switches where it crosses +-h.
// - Video RAM ($D000-$DFFF) holds the CPU while the picture is drawn: a line lasts 228 T-states, a
//   frame 262 lines (Japan, 60 Hz) or 312 (Europe, 50 Hz); in the first 200 lines of a frame the
//   first 160 T-states of each line draw the picture, and an access (instruction fetch, read or
//   write) that falls there waits until they end. Code whose timing loop runs from video RAM is
//   slowed by up to 160 T-states per access, and loses its count.
// - The clock: Japan 3.579545 MHz or Europe 3.546895 MHz. No interrupts are raised. Nothing
//   depends on the wall clock: a run is the same on every host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/tape_degrade.h"

constexpr double kMz700ClockJapan = 3579545.0;
constexpr double kMz700ClockEurope = 3546895.0;

constexpr uint16_t kMz700PortC = 0xE002;
constexpr uint16_t kMz700VideoRam = 0xD000;
constexpr uint16_t kMz700VideoRamEnd = 0xE000;  // one past its last byte
constexpr uint16_t kMz700HeaderBuffer = 0x10F0;  // where the monitor's L puts a file's header

struct Mz700;
struct Mz700Deleter {
  void operator()(Mz700* machine) const;
};
using Mz700Ptr = std::unique_ptr<Mz700, Mz700Deleter>;

// A machine at `clockHz` (kMz700ClockJapan or kMz700ClockEurope), memory all zero, motor off,
// no tape, PC and SP 0.
Mz700Ptr MakeMz700(double clockHz);

// Memory as the tests place and read it (no wait states, any address).
void PokeMz700(Mz700* machine, uint16_t address, const std::string& bytes);
void FillMz700(Mz700* machine, uint16_t address, size_t length, uint8_t value);
std::string PeekMz700(const Mz700* machine, uint16_t address, size_t length);

// The tape: `samples` (mono, -1..1) at `rate`, played `speed` times as fast as recorded (0.70 to
// 1.30), from `startSecond` into the recording; the motor as it stands when the code starts.
struct Mz700Tape {
  double speed = 1.0;
  double startSecond = 0.0;
  bool motorOn = false;
};
void InsertTape(Mz700* machine, const Samples& samples, uint32_t rate, const Mz700Tape& tape);

// Starts the code at `pc` as the monitor would start a program: the stack at `sp`, with the
// `monitor` address pushed as the return address of a call, so that a RET or a jump back to the
// monitor ends a run there.
void StartMz700(Mz700* machine, uint16_t pc, uint16_t sp, uint16_t monitor);

enum class Mz700Stop { kAtAddress, kAtMonitor, kBudgetEnded };
struct Mz700Run {
  Mz700Stop stop;
  uint16_t pc;
  uint64_t tstates;  // T-states this run took
};

// Runs until the program counter reaches one of `stops` or the monitor address, or `budget`
// T-states have passed.
Mz700Run RunMz700(Mz700* machine, const std::vector<uint16_t>& stops, uint64_t budget);

struct Mz700Registers {
  uint16_t af, bc, de, hl, ix, iy, sp, pc;
};
Mz700Registers GetMz700Registers(const Mz700* machine);

// What the machine saw so far.
struct Mz700Counters {
  uint64_t tstates;          // since the machine was made
  uint64_t videoWaitStates;  // T-states the CPU waited for the video RAM
  uint64_t videoFetches;     // opcode fetches from the video RAM
  uint64_t romWrites;        // writes the Z80 tried in $0000-$0FFF
  uint64_t tapeReads;        // reads of port C
  uint64_t motorToggles;
};
Mz700Counters GetMz700Counters(const Mz700* machine);
bool Mz700MotorOn(const Mz700* machine);
// Where the tape stands now, in seconds of the recording.
double Mz700TapeSecond(const Mz700* machine);
