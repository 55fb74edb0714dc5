// Tape forms in the shapes other tools record, described as the encoder records any form, and
// the turbo tapes: mztape's own and the one whose loader is marked "[turbo]".
#pragma once

#include <cstdint>
#include <string>

#include "cassette/tape_form.h"
#include "tests/support/tape_degrade.h"

// `samples` at 44100 Hz, in nanoseconds.
constexpr uint32_t At44k(uint32_t samples) {
  return static_cast<uint32_t>(samples * 1000000000ull / 44100);
}
// The fast form as the other tools record it: 4000 short pulses (2.0 s) before the header.
constexpr TapeForm kOthersFastForm = TapeFormWithGaps(kFastForm, "others' fast", 4000, 5000, 1);

constexpr TapeForm TapeFormOfPulses(const char* name, TapePulseShape longPulse,
                                    TapePulseShape shortPulse) {
  TapeForm form = TapeFormWithGaps(kOthersFastForm, name, kOthersFastForm.headerGapPulses,
                                   kOthersFastForm.bodyGapPulses, 1);
  form.longPulse = longPulse;
  form.shortPulse = shortPulse;
  return form;
}

// At the machine's speed: pulses that differ only in their high time (a long one 20 samples
// high and 10 low at 44100 Hz, a short one 11 and 10), and pulses of the machine's lengths with
// odd duty cycles (high for less or more than half).
constexpr TapeForm kHighTimeOnlyForm =
    TapeFormOfPulses("high time only", {At44k(20), At44k(10)}, {At44k(11), At44k(10)});
constexpr TapeForm kOddDutyForm = TapeFormOfPulses("odd duty", {600000, 358000}, {150000, 354000});
// Fast forms: twice the speed (long 10 + 10, short 4 + 5 samples), 7 : 3 and 8 : 3 of the
// machine's pulses, three times (6 + 6 / 2 + 4), and the fastest, whose pulses differ only in
// their low half (2 + 6 / 2 + 4).
constexpr TapeForm kFastAt2 = TapeFormOfPulses("2x", {At44k(10), At44k(10)}, {At44k(4), At44k(5)});
constexpr TapeForm kFastAt7To3 = TapeFormAtSpeed(kOthersFastForm, "7:3", 7, 3);
constexpr TapeForm kFastAt8To3 = TapeFormAtSpeed(kOthersFastForm, "8:3", 8, 3);
constexpr TapeForm kFastAt3 = TapeFormOfPulses("3x", {At44k(6), At44k(6)}, {At44k(2), At44k(4)});
constexpr TapeForm kFastest = TapeFormOfPulses("fastest", {At44k(2), At44k(6)}, {At44k(2), At44k(4)});

// The loader marked "[turbo]" for a program: 90 bytes at D400H, the program's header bytes
// 12H-1EH in its body at 4DH, and its header the program's with its own Size, load, exec and
// mark.
TapeTestFile MarkedTurboLoader(const TapeTestFile& program);

// A turbo tape of that form: the loader in the others' fast form, the program straight behind it in
// `programForm`; half a second of silence before and after.
Samples EncodeMarkedTurbo(const TapeTestFile& program, uint32_t rate, const TapeForm& programForm,
                          bool invert = false);

// mztape's own turbo tape of a machine-code program at `factor`, with half a second of silence
// before and after.
Samples EncodeOwnTurbo(const TapeTestFile& program, uint32_t rate, int factor, bool invert = false);
