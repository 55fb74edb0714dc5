// The turbo form: a machine-code program recorded as a small loader of ours (the Z80 code in
// cassette/loader/turbo_loader.asm, whose comment describes the form's pulses and blocks) in the
// machine's standard pulses, which the monitor's `L` loads and starts, followed by the program
// itself at 2 or 3 times the speed, read by the loader.
#pragma once

#include <cstdint>

#include "cassette/encoder.h"
#include "cassette/recording.h"

constexpr int kTurboMinFactor = 2;
constexpr int kTurboMaxFactor = 3;

// The turbo part's pulses at `factor`, every one of two equal halves: a short one (a 0, and the
// pilot), a long one (a 1) twice as long, the sync four times. A byte is eight pulses, 24 short
// halves on average: the `factor`-th part of a byte of the machine's own pulses with four 1 bits
// (a long start pulse, four long and four short pulses, 6806 us). A short half is 141.8 us at 2,
// 94.5 us at 3: even at 22050 Hz two samples or more.
struct TurboPulses {
  TapePulseShape shortPulse;
  TapePulseShape longPulse;
  TapePulseShape sync;
};
constexpr TurboPulses TurboPulsesAt(int factor) {
  const uint32_t half = static_cast<uint32_t>(
      (5 * PulseNs(kMachineLongPulse) + 4 * PulseNs(kMachineShortPulse) + 12u * factor) /
      (24u * factor));
  return {{half, half}, {2 * half, 2 * half}, {4 * half, 4 * half}};
}
constexpr uint32_t kTurboLeadPulsesPerFactor = 1800;  // lead pilot: 1800 * factor short, 1.0 s
constexpr uint32_t kTurboBlockPilotPulses = 384;      // after every block

// The loader's own file, in the machine's pulses, each block once, with gaps of 4.0 s and 2.5 s
// before its header and body: longer than the 1.8 s the monitor waits after starting the motor.
constexpr TapeForm kTurboLoaderForm = TapeFormWithGaps(kFastForm, "turbo loader", 8000, 5000, 1);

// Where a program and the loader may lie: above the monitor's work area and its stack (0000H to
// 11FFH, the header at 10F0H), below the video RAM (D000H).
constexpr uint32_t kTurboRamStart = 0x1200;
constexpr uint32_t kTurboRamEnd = 0xD000;
// Where the loader goes after an error: the monitor's start.
constexpr uint16_t kTurboMonitorAddress = 0x0000;

constexpr int kTurboLoaderMaxSize = 512;

// The loader as the monitor loads it: its MZF header and its bytes.
struct TurboLoader {
  uint8_t header[kTapeHeaderSize];
  uint8_t body[kTurboLoaderMaxSize];
  uint16_t size;
  uint16_t origin;  // its load and exec address
};

// The loader for the program of this MZF header, placed where the program leaves room: just
// below the video RAM, else at 1200H. Null when made; else why the program cannot be recorded so
// (not machine code, outside the RAM the loader may fill, no room left for the loader).
// `monitor` is where an error goes back to (kTurboMonitorAddress on a real machine).
const char* MakeTurboLoader(const uint8_t* programHeader, uint16_t monitor, TurboLoader* loader);

// The loader's bytes assembled at `origin`, a multiple of 256, without its parameters: from its
// assembly at 0000H and 0100H, the bytes that differ being the high bytes of its own addresses.
void PlaceTurboLoaderCode(uint16_t origin, uint8_t* code);
uint16_t TurboLoaderCodeSize();

// The turbo part alone, as the loader reads it: lead pilot, the header block, the body blocks.
void EncodeTurboPart(TapeEncoder* encoder, const uint8_t* header, const uint8_t* body,
                     uint16_t size, int factor);

// A turbo block's check (see the loader's comment): c1 and c2 over its bytes, for block `number`.
void TurboBlockCheck(uint8_t number, const uint8_t* data, uint32_t length, uint8_t check[2]);

// The program a loader of ours loads: a file read from tape is our loader when its header and
// body are what MakeTurboLoader makes for some program (a page-aligned origin, the code placed
// there, any parameters); then its parameters give the program's Size, load and exec address.
struct TurboProgram {
  uint16_t size;
  uint16_t load;
  uint16_t exec;
};
bool ReadTurboLoader(const uint8_t* header, const uint8_t* body, uint32_t length,
                     TurboProgram* program);

// The other turbo form in use: a loader of 90 bytes, marked "[turbo]" in its header's bytes
// 18H-1EH, the rest of its header the program's (its name and comment), recorded in the fast
// form at the machine's speed; its body holds the program's header bytes 12H-1EH (Size, load,
// exec and the comment's first 7 bytes) at 4DH-59H. Straight behind it the program's header and
// body follow, each once, in the machine's pulses at two, three or more times the speed.
constexpr uint16_t kMarkedTurboLoaderSize = 90;
constexpr int kMarkedTurboMarkAt = 0x18;
constexpr int kMarkedTurboCopyFrom = 0x12;  // the program's header bytes it copies: 12H-1EH
constexpr int kMarkedTurboCopyLength = 13;
constexpr int kMarkedTurboCopyAt = 0x4D;    // where they lie in its body
bool IsMarkedTurboLoader(const uint8_t* header, uint32_t bodyLength);
// The program's header as the loader tells it: the loader's header with bytes 12H-1EH from its
// body.
void MarkedTurboProgramHeader(const uint8_t* loaderHeader, const uint8_t* loaderBody,
                              uint8_t* header);
// A program header read from tape is the one the loader expects: bytes 12H-1EH agree.
bool MarkedTurboHeaderAgrees(const uint8_t* loaderBody, const uint8_t* header);

// Where EncodeTurboFile put a file: the samples at which the loader's first tape mark and the
// turbo part's lead pilot begin, and where the loader loads and starts.
struct TurboFileLayout {
  uint64_t loaderMark;
  uint64_t turboStart;
  uint16_t loaderOrigin;
};

// The whole file: the loader in kTurboLoaderForm, then the turbo part; where it went into
// `layout` unless null. Null when written; else why not (see MakeTurboLoader, or a factor
// outside kTurboMinFactor to kTurboMaxFactor), and nothing is written.
const char* EncodeTurboFile(TapeEncoder* encoder, const uint8_t* header, const uint8_t* body,
                            uint16_t size, int factor, TurboFileLayout* layout = nullptr);
