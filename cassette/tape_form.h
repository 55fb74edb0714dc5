// The forms a file takes on tape, each one description: every length and count that the encoder
// records from, the decoder reads by and the report draws. A new form is one more description.
//
// Every bit is one pulse, high then low: a long pulse is a 1, a short pulse a 0. A machine reads
// the bit at the form's read point after a pulse's rising edge: still high there means a long
// pulse. A byte is a long pulse (its start bit) and then its 8 bits, most significant first.
// One file: the header's gap of short pulses, its tape mark (long pulses, then short ones),
// 1 long, the 128-byte header and its check, 1 long; with two copies the spacer of short pulses,
// the header and its check again, 1 long. Then the body (Size bytes) the same way, behind a gap
// and a tape mark of its own (recording.h: the block's check).
#pragma once

#include <cstdint>

// One kind of pulse: time high from its rising edge, then time low, in nanoseconds (a form at
// another speed, or one counted in samples, needs more than whole microseconds).
struct TapePulseShape {
  uint32_t highNs;
  uint32_t lowNs;
};

// A tape mark: this many long pulses, then this many short ones.
struct TapeMarkShape {
  uint32_t longs;
  uint32_t shorts;
};

struct TapeForm {
  const char* name;           // as mztape names the form: "conventional", "fast"
  TapePulseShape longPulse;   // a 1, and every start bit
  TapePulseShape shortPulse;  // a 0, and the gaps and spacers
  uint32_t readPointNs;       // after a rising edge, where a machine reads the bit
  uint32_t headerGapPulses;   // short pulses before the header's mark (the long gap)
  uint32_t bodyGapPulses;     // short pulses before the body's mark (the short gap)
  TapeMarkShape headerMark;   // the long tape mark
  TapeMarkShape bodyMark;     // the short tape mark
  int copies;                 // each block recorded once or twice
  uint32_t spacerPulses;      // short pulses between the two copies of a block
};

// A whole pulse, and a length in microseconds (exact for whole microseconds).
constexpr uint32_t PulseNs(const TapePulseShape& pulse) { return pulse.highNs + pulse.lowNs; }
constexpr double Us(uint32_t ns) { return ns / 1000.0; }

// The machine's own pulses: 464 us + 494 us long, 240 us + 264 us short, the bit read 368 us
// after the rising edge.
constexpr TapePulseShape kMachineLongPulse = {464000, 494000};
constexpr TapePulseShape kMachineShortPulse = {240000, 264000};
constexpr uint32_t kMachineReadPointNs = 368000;

// As the machine records: gaps of 22000 and 11000 short pulses, marks of 40 and 20, each block
// twice with 256 short pulses between the copies.
constexpr TapeForm kConventionalForm = {"conventional", kMachineLongPulse, kMachineShortPulse,
                                        kMachineReadPointNs, 22000, 11000, {40, 40}, {20, 20},
                                        2, 256};

// `form` with other gaps and number of copies.
constexpr TapeForm TapeFormWithGaps(const TapeForm& form, const char* name, uint32_t headerGap,
                                    uint32_t bodyGap, int copies) {
  TapeForm changed = form;
  changed.name = name;
  changed.headerGapPulses = headerGap;
  changed.bodyGapPulses = bodyGap;
  changed.copies = copies;
  return changed;
}

// The form many people load from a computer with: each block once, gaps of 6000 and 5000 short
// pulses (3.0 s and 2.5 s). The monitor waits 1.8 s after starting the motor before it listens:
// with the tape started at the gap's first pulse, 3.0 s still leave it room from 0.72 to 1.25
// times the recorded speed (the 2.0 s that others record leave it none above 1.08).
constexpr TapeForm kFastForm = TapeFormWithGaps(kConventionalForm, "fast", 6000, 5000, 1);

// `form` played `times` / `per` as fast: every pulse and the read point that much shorter, to
// the nanosecond (2 / 1, 7 / 3, 8 / 3, 3 / 1 of the machine's speed).
constexpr uint32_t ScaledNs(uint32_t ns, uint32_t times, uint32_t per) {
  return static_cast<uint32_t>((static_cast<uint64_t>(ns) * per + times / 2) / times);
}
constexpr TapeForm TapeFormAtSpeed(const TapeForm& form, const char* name, uint32_t times,
                                   uint32_t per) {
  TapeForm changed = form;
  changed.name = name;
  changed.longPulse = {ScaledNs(form.longPulse.highNs, times, per),
                       ScaledNs(form.longPulse.lowNs, times, per)};
  changed.shortPulse = {ScaledNs(form.shortPulse.highNs, times, per),
                        ScaledNs(form.shortPulse.lowNs, times, per)};
  changed.readPointNs = ScaledNs(form.readPointNs, times, per);
  return changed;
}
