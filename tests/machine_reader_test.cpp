// Recordings that mztape's encoder makes, loaded by the emulated MZ-700 with a reader that follows
// the machine's monitor cycle by cycle (tests/z80/tape_reader.asm): both forms, both clocks, the
// tape slow and fast, the rates and sample sizes of sound cards, either polarity, noise and a band
// limit, a damaged first copy. Every load is also decoded by mztape's decoder to the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cassette/encoder.h"
#include "tests/support/machine_read.h"
#include "tests/support/tape_shapes.h"

namespace {

struct ReaderCase {
  const char* name;
  TapeForm form;
  double clockHz;
  double speed;
  uint32_t rate;
  int bits;  // 8 or 16: stored as a sound card stores them
  bool invert;
  bool noisy;  // 20 dB signal-to-noise and a 6 kHz low-pass
};

std::string CaseName(const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Every clock, speed, rate, sample size and polarity appears in both forms.
const ReaderCase kReaderCases[] = {
    {"FastJapan100", kFastForm, kMz700ClockJapan, 1.00, 44100, 16, false, false},
    {"FastJapan090", kFastForm, kMz700ClockJapan, 0.90, 22050, 8, false, false},
    {"FastJapan110", kFastForm, kMz700ClockJapan, 1.10, 48000, 16, false, false},
    {"FastEurope100", kFastForm, kMz700ClockEurope, 1.00, 48000, 8, true, false},
    {"FastEurope090", kFastForm, kMz700ClockEurope, 0.90, 44100, 16, true, false},
    {"FastEurope110", kFastForm, kMz700ClockEurope, 1.10, 22050, 16, false, false},
    {"FastInverted110", kFastForm, kMz700ClockJapan, 1.10, 44100, 8, true, false},
    {"FastNoisy", kFastForm, kMz700ClockJapan, 1.00, 44100, 16, false, true},
    {"FastNoisyInverted", kFastForm, kMz700ClockEurope, 0.90, 22050, 16, true, true},
    {"ConventionalJapan100", kConventionalForm, kMz700ClockJapan, 1.00, 22050, 16, false, false},
    {"ConventionalJapan090", kConventionalForm, kMz700ClockJapan, 0.90, 48000, 8, true, false},
    {"ConventionalJapan110", kConventionalForm, kMz700ClockJapan, 1.10, 44100, 16, false, false},
    {"ConventionalEurope100", kConventionalForm, kMz700ClockEurope, 1.00, 44100, 8, false, false},
    {"ConventionalEurope090", kConventionalForm, kMz700ClockEurope, 0.90, 22050, 16, false, false},
    {"ConventionalEurope110", kConventionalForm, kMz700ClockEurope, 1.10, 48000, 16, true, false},
    {"ConventionalNoisy", kConventionalForm, kMz700ClockEurope, 1.10, 48000, 8, true, true},
};

Samples Record(const TapeTestFile& file, const ReaderCase& c) {
  Samples s = EncodeFiles({file}, c.rate, c.form, c.invert);
  if (c.noisy) {
    LowPass(&s, c.rate, 6000);
    AddNoise(&s, 20, 7);
  }
  Quantise(&s, c.bits);
  return s;
}

class MachineReaderLoads : public testing::TestWithParam<ReaderCase> {};

TEST_P(MachineReaderLoads, TheFileByteForByte) {
  const ReaderCase& c = GetParam();
  TapeTestFile file = MakeTapeTestFile("READER TEST", 1, 200, 5);
  Samples s = Record(file, c);
  MachineSetup setup;
  setup.clockHz = c.clockHz;
  setup.speed = c.speed;
  MachineRead read = ReadLikeMonitor(s, c.rate, setup);
  EXPECT_EQ(read.status, 0) << "tape at " << read.tapeSecond << " s";
  EXPECT_EQ(read.header, file.header);
  EXPECT_EQ(read.body, file.body);
  EXPECT_EQ(DecoderAgreesWithMachine(s, c.rate, c.speed, read), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, MachineReaderLoads, testing::ValuesIn(kReaderCases), CaseName);

// A first copy lost in a dropout: the reader finds the second copy by its 256 short pulses and
// takes it. With both copies of a block lost it never loads the file: it stops with the block's
// status, or, when the dropout cost it pulses, waits at the end of the tape for bits that never
// come, as the machine would.
TEST(MachineReader, TakesTheSecondCopyAfterAnError) {
  const uint32_t rate = 44100;
  TapeTestFile file = MakeTapeTestFile("TWO COPIES", 1, 150, 9);
  const Samples clean = EncodeFiles({file}, rate, kConventionalForm);
  const BlockTimes t = LayoutTimes({file}, kConventionalForm)[0];
  struct Damage {
    double at[2];
    bool loads;
  };
  const Damage damages[] = {
      {{t.headerCopy[0] + 0.3, -1}, true},
      {{t.bodyCopy[0] + 0.5, -1}, true},
      {{t.headerCopy[0] + 0.2, t.bodyCopy[0] + 0.2}, true},
      {{t.bodyCopy[0] + 0.1, t.bodyCopy[1] + 0.4}, false},
      {{t.headerCopy[0] + 0.1, t.headerCopy[1] + 0.4}, false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(testing::Message() << d.at[0] << " s, " << d.at[1] << " s");
    Samples s = clean;
    for (double at : d.at) {
      if (at > 0) Dropout(&s, rate, at, 20);
    }
    MachineRead read = ReadLikeMonitor(s, rate);
    EXPECT_EQ(read.loaded, d.loads) << "status " << read.status;
    if (d.loads) {
      EXPECT_EQ(read.header, file.header);
      EXPECT_EQ(read.body, file.body);
    }
    EXPECT_EQ(DecoderAgreesWithMachine(s, rate, 1.0, read), "");
  }
}

// Pulses laid out by hand, apart from the encoder's layout.
struct Layout {
  Samples samples;
  TapeEncoder encoder;
  explicit Layout(uint32_t rate) {
    StartTapeEncoder(&encoder, rate, false, AppendSamples, &samples);
    EncodeSilence(&encoder, 500000);
  }
  void Pulses(bool isLong, int count) {
    for (int i = 0; i < count; ++i) {
      EncodePulse(&encoder, isLong ? kMachineLongPulse : kMachineShortPulse);
    }
  }
  void Byte(uint8_t value) {
    Pulses(true, 1);
    for (int bit = 7; bit >= 0; --bit) Pulses(((value >> bit) & 1) != 0, 1);
  }
  // Gap, mark, the long pulse, the bytes, their check, the long pulse.
  void Block(int gap, int mark, const std::string& bytes) {
    Pulses(false, gap);
    Pulses(true, mark);
    Pulses(false, mark);
    Pulses(true, 1);
    for (char c : bytes) Byte(static_cast<uint8_t>(c));
    uint16_t check = TapeBlockCheck(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size()));
    Byte(static_cast<uint8_t>(check >> 8));
    Byte(static_cast<uint8_t>(check & 0xFF));
    Pulses(true, 1);
  }
  Samples Finish() {
    EncodeSilence(&encoder, 500000);
    FinishTapeEncoder(&encoder);
    return samples;
  }
};

// A tape mark of the wrong kind is passed over: a body's mark (20 long pulses) where the reader
// wants a header, a header's (40) where it wants a body, and a mark of 30.
TEST(MachineReader, TakesOnlyTheMarkOfTheBlockItWants) {
  const uint32_t rate = 44100;
  TapeTestFile file = MakeTapeTestFile("MARKS", 1, 40, 21);
  Layout tape(rate);
  tape.Block(4000, 20, std::string(128, 'X'));
  tape.Block(4000, 30, std::string(128, 'Y'));
  tape.Block(4000, 40, file.header);
  tape.Block(5000, 40, std::string(40, 'Z'));
  tape.Block(5000, 20, file.body);
  Samples s = tape.Finish();
  MachineRead read = ReadLikeMonitor(s, rate);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.header, file.header);
  EXPECT_EQ(read.body, file.body);
}

// The speed window: the slowest and fastest tape the reader still loads, to 1 %, in both
// polarities and at both clocks. The tape starts at the recording's first sample, so the 1.8 s
// wait counts against the gap before the header: the fast form's 3.0 s leave the whole window
// even when the tape starts right at the gap's first pulse, where a gap of 2.0 s (4000 short
// pulses, as other encoders record it) leaves none above about 1.08.
struct Window {
  double slowest;
  double fastest;
};

bool LoadsAt(const Samples& s, uint32_t rate, const TapeTestFile& file, double speed,
             double clockHz) {
  MachineSetup setup;
  setup.speed = speed;
  setup.clockHz = clockHz;
  MachineRead read = ReadLikeMonitor(s, rate, setup);
  return read.loaded && read.header == file.header && read.body == file.body;
}

// Between `loads` (where it loads) and `fails`, to 0.01; there too the decoder reads what the
// machine loads.
double Edge(const Samples& s, uint32_t rate, const TapeTestFile& file, double loads, double fails,
            double clockHz) {
  while (std::abs(loads - fails) > 0.01) {
    double middle = (loads + fails) / 2;
    if (LoadsAt(s, rate, file, middle, clockHz)) {
      loads = middle;
    } else {
      fails = middle;
    }
  }
  MachineSetup setup;
  setup.speed = loads;
  setup.clockHz = clockHz;
  EXPECT_EQ(DecoderAgreesWithMachine(s, rate, loads, ReadLikeMonitor(s, rate, setup)), "")
      << "at " << loads;
  return loads;
}

Window SpeedWindow(const TapeForm& form, bool invert, uint32_t silenceMs, double clockHz) {
  const uint32_t rate = 44100;
  TapeTestFile file = MakeTapeTestFile("WINDOW", 1, 64, 31);
  Samples s = EncodeFiles({file}, rate, form, invert, silenceMs);
  return {Edge(s, rate, file, 1.0, 0.5, clockHz), Edge(s, rate, file, 1.0, 1.6, clockHz)};
}

TEST(MachineReader, SpeedWindow) {
#ifdef MZ_SANITIZED
  GTEST_SKIP() << "a measurement of a hundred loads; the other tests run the same code";
#endif
  // The encoder's forms as they are, and the fast form with the 2.0 s gap before the header that
  // other encoders record.
  const TapeForm shortLeader =
      TapeFormWithGaps(kFastForm, "fast, 2 s before the header", 4000, kFastForm.bodyGapPulses, 1);
  struct Row {
    const char* name;
    TapeForm form;
    bool invert;
    uint32_t silenceMs;
    double clockHz;
    Window least;  // what the machine's facts promise, with a little room
  };
  const Row rows[] = {
      {"conventional", kConventionalForm, false, 0, kMz700ClockJapan, {0.72, 1.22}},
      {"fast, at the gap's first pulse", kFastForm, false, 0, kMz700ClockJapan, {0.72, 1.22}},
      {"fast, inverted", kFastForm, true, 0, kMz700ClockJapan, {0.79, 1.22}},
      {"fast, Europe", kFastForm, false, 0, kMz700ClockEurope, {0.72, 1.22}},
      {"fast, after 0.5 s of silence", kFastForm, false, 500, kMz700ClockJapan, {0.72, 1.22}},
      {"fast, 2 s before the header", shortLeader, false, 0, kMz700ClockJapan, {0.72, 1.05}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w = SpeedWindow(row.form, row.invert, row.silenceMs, row.clockHz);
    std::printf("speed window, %s: %.3f to %.3f\n", row.name, w.slowest, w.fastest);
    EXPECT_LE(w.slowest, row.least.slowest);
    EXPECT_GE(w.fastest, row.least.fastest);
  }
}

// The rule in every shape the machine accepts: pulses that differ only in their high time, odd
// duty cycles and the machine's own, at both clocks, the edges of the speed window and beyond,
// either polarity, the rates and sample sizes of sound cards. Whenever the machine loads a
// recording, the decoder reads the same bytes from it; and the machine does load most of them.
TEST(MachineReader, WhateverItLoadsTheDecoderReads) {
  struct Row {
    const char* name;
    TapeForm form;
    double clockHz;
    double speed;
    uint32_t rate;
    int bits;
    bool invert;
    bool loads;  // what the machine does
  };
  const Row rows[] = {
      {"high time only", kHighTimeOnlyForm, kMz700ClockJapan, 1.00, 44100, 16, false, true},
      {"high time only, slow", kHighTimeOnlyForm, kMz700ClockJapan, 0.80, 48000, 8, false, true},
      {"high time only, fast", kHighTimeOnlyForm, kMz700ClockEurope, 1.10, 22050, 16, false, true},
      {"high time only, too fast", kHighTimeOnlyForm, kMz700ClockEurope, 1.20, 22050, 16, false,
       false},
      {"high time only, slowest", kHighTimeOnlyForm, kMz700ClockEurope, 0.72, 44100, 16, false,
       true},
      {"high time only, inverted", kHighTimeOnlyForm, kMz700ClockJapan, 1.00, 44100, 16, true,
       false},
      {"high time only, 22050 Hz, 8 bits", kHighTimeOnlyForm, kMz700ClockJapan, 0.90, 22050, 8,
       false, true},
      {"odd duty", kOddDutyForm, kMz700ClockJapan, 1.00, 22050, 16, false, true},
      {"odd duty, slowest", kOddDutyForm, kMz700ClockJapan, 0.72, 44100, 8, false, true},
      {"odd duty, fastest", kOddDutyForm, kMz700ClockEurope, 1.22, 48000, 16, false, true},
      {"odd duty, inverted", kOddDutyForm, kMz700ClockEurope, 1.00, 44100, 16, true, false},
      {"fast, Europe, slowest", kFastForm, kMz700ClockEurope, 0.711, 44100, 16, false, true},
      {"fast, Europe, fastest", kFastForm, kMz700ClockEurope, 1.24, 48000, 8, false, true},
      {"fast, 22050 Hz, slow", kFastForm, kMz700ClockJapan, 0.80, 22050, 16, false, true},
      // At 22050 Hz a short pulse's high half, 5 samples, reaches the read point sooner.
      {"fast, 22050 Hz, too slow", kFastForm, kMz700ClockJapan, 0.75, 22050, 16, false, false},
      {"fast, inverted, slowest", kFastForm, kMz700ClockJapan, 0.79, 44100, 16, true, true},
      {"fast, inverted, fastest", kFastForm, kMz700ClockEurope, 1.29, 44100, 8, true, true},
      {"fast, too slow", kFastForm, kMz700ClockJapan, 0.70, 44100, 16, false, false},
  };
  TapeTestFile file = MakeTapeTestFile("ANY SHAPE", 1, 48, 77);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A tape started well before the header, so that the wait after the motor starts ends in
    // its gap at every speed.
    Samples s = EncodeFiles({file}, row.rate,
                            TapeFormWithGaps(row.form, row.form.name, 6000, 5000, 1), row.invert);
    Quantise(&s, row.bits);
    MachineSetup setup;
    setup.clockHz = row.clockHz;
    setup.speed = row.speed;
    MachineRead read = ReadLikeMonitor(s, row.rate, setup);
    EXPECT_EQ(read.loaded, row.loads) << "status " << read.status;
    EXPECT_EQ(DecoderAgreesWithMachine(s, row.rate, row.speed, read), "");
  }
}

// Turbo tapes whose loader is marked "[turbo]": the machine loads the loader in the fast form
// (what loads the program then is that loader's business); the decoder reads the same loader,
// and the program behind it, at 2x, 3x and the fastest form.
TEST(MachineReader, TurboLoadersItLoadsComeWithTheirProgram) {
  const TapeTestFile program = MakeTapeTestFile("TURBO", 1, 200, 79);
  for (const TapeForm& form : {kFastAt2, kFastAt3, kFastest}) {
    SCOPED_TRACE(form.name);
    const uint32_t rate = 44100;
    Samples s = EncodeMarkedTurbo(program, rate, form);
    MachineRead read = ReadLikeMonitor(s, rate);
    ASSERT_TRUE(read.loaded) << "status " << read.status;
    EXPECT_EQ(read.header.substr(0x18, 7), "[turbo]");
    EXPECT_EQ(DecoderAgreesWithMachine(s, rate, 1.0, read), "");
    DecodeResult decoded = DecodeSamples(s, rate, 1);
    ASSERT_EQ(decoded.files.size(), 1u);
    EXPECT_TRUE(decoded.files[0].read.sound);
    EXPECT_EQ(decoded.files[0].body, program.body);
  }
}

}  // namespace
