// Recordings in every shape a machine loads, and turbo tapes, built from descriptions in code:
// pulses longer only in their high half, odd duty cycles, the tape slow and fast, both
// polarities, the rates and sample sizes of sound cards; fast forms at any steady speed; the
// turbo forms. Each decodes to its source byte for byte, and a turbo tape to its program.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cassette/encoder.h"
#include "cassette/turbo.h"
#include "formats/bytes.h"
#include "tests/support/tape_degrade.h"
#include "tests/support/tape_shapes.h"

namespace {

struct ShapeCase {
  const char* name;
  TapeForm form;
  uint32_t rate;
  double speed;  // played this much faster than recorded
  bool invert;
  int bits;
  bool noisy;  // 25 dB signal-to-noise and a low-pass at a third of the rate
};

std::string CaseName(const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; }
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

const ShapeCase kShapeCases[] = {
    {"HighTimeOnly44k", kHighTimeOnlyForm, 44100, 1.00, false, 16, false},
    {"HighTimeOnly44kInverted", kHighTimeOnlyForm, 44100, 1.00, true, 16, false},
    {"HighTimeOnly48kSlow", kHighTimeOnlyForm, 48000, 0.72, false, 8, false},
    {"HighTimeOnly48kFastInverted", kHighTimeOnlyForm, 48000, 1.22, true, 16, false},
    {"HighTimeOnly22k", kHighTimeOnlyForm, 22050, 1.00, false, 16, false},
    {"HighTimeOnly22kInverted8Bit", kHighTimeOnlyForm, 22050, 0.90, true, 8, false},
    {"HighTimeOnly44kNoisy", kHighTimeOnlyForm, 44100, 1.10, false, 16, true},
    {"OddDuty44k", kOddDutyForm, 44100, 1.00, false, 16, false},
    {"OddDuty48kSlowInverted", kOddDutyForm, 48000, 0.72, true, 8, false},
    {"OddDuty22kFast", kOddDutyForm, 22050, 1.22, false, 16, false},
    {"OddDuty44kNoisyInverted", kOddDutyForm, 44100, 0.85, true, 8, true},
    {"Fast2x44k", kFastAt2, 44100, 1.00, false, 16, false},
    {"Fast2x48kNoisyInverted", kFastAt2, 48000, 1.00, true, 16, true},
    {"Fast7to3", kFastAt7To3, 44100, 1.00, false, 16, false},
    {"Fast8to3Inverted", kFastAt8To3, 48000, 1.05, true, 8, false},
    {"Fast8to3Noisy", kFastAt8To3, 44100, 0.95, false, 16, true},
    {"Fast3x44k", kFastAt3, 44100, 1.00, false, 16, false},
    {"Fast3x44kNoisy", kFastAt3, 44100, 1.00, false, 16, true},
    {"Fast3x48kInverted", kFastAt3, 48000, 1.00, true, 8, false},
    {"Fastest44k", kFastest, 44100, 1.00, false, 16, false},
    {"Fastest44kInverted", kFastest, 44100, 1.00, true, 8, false},
    {"Fastest44kNoisy", kFastest, 44100, 1.00, false, 16, true},
};

Samples RecordCase(const std::vector<TapeTestFile>& files, const ShapeCase& c) {
  Samples s = EncodeFiles(files, c.rate, c.form, c.invert);
  if (c.speed != 1.0) s = Warp(s, c.rate, c.rate, c.speed);
  if (c.noisy) {
    LowPass(&s, c.rate, c.rate / 3.0);
    AddNoise(&s, 25, 19);
  }
  Quantise(&s, c.bits);
  return s;
}

class ShapesDecode : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapesDecode, ToTheirSourceByteForByte) {
  const ShapeCase& c = GetParam();
  const std::vector<TapeTestFile> files = {MakeTapeTestFile("SHAPE", 1, 150, 61),
                                           MakeTapeTestFile("SHAPE TWO", 2, 40, 62)};
  DecodeResult result = DecodeSamples(RecordCase(files, c), c.rate, 1);
  ASSERT_EQ(result.files.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(result.files[i].read.sound) << i;
    EXPECT_EQ(result.files[i].header, files[i].header) << i;
    EXPECT_EQ(result.files[i].body, files[i].body) << i;
    EXPECT_EQ(result.files[i].read.form, kFilePlain);
  }
  // (Pulses whose halves differ read in the other polarity too, the bits one pulse later.)
  double pace = PulseNs(kMachineShortPulse) / static_cast<double>(PulseNs(c.form.shortPulse));
  EXPECT_NEAR(result.signal.speed, pace * c.speed, 0.03 * pace * c.speed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapesDecode, testing::ValuesIn(kShapeCases), CaseName);

}  // namespace

namespace {

// A machine-code program for the turbo forms, loaded at 1200H.
TapeTestFile TurboProgram(size_t size, uint32_t seed) {
  TapeTestFile p = MakeTapeTestFile("TURBO GAME", 1, size, seed);
  return p;
}

struct TurboCase {
  const char* name;
  int factor;       // mztape's own turbo form at this factor; 0: the marked loader's
  TapeForm program;  // the marked loader's program's form
  uint32_t rate;
  bool invert;
  bool noisy;  // 25 dB signal-to-noise and a low-pass at a third of the rate
};

std::string TurboName(const testing::TestParamInfo<TurboCase>& info) { return info.param.name; }
void PrintTo(const TurboCase& c, std::ostream* os) { *os << c.name; }

const TurboCase kTurboCases[] = {
    {"Own2", 2, kFastForm, 44100, false, false},
    {"Own2Inverted48k", 2, kFastForm, 48000, true, false},
    {"Own3", 3, kFastForm, 44100, false, false},
    {"Own3NoisyInverted", 3, kFastForm, 44100, true, true},
    {"Own3Noisy48k", 3, kFastForm, 48000, false, true},
    {"Marked2x", 0, kFastAt2, 44100, false, false},
    {"Marked2xNoisyInverted", 0, kFastAt2, 48000, true, true},
    {"Marked7to3", 0, kFastAt7To3, 44100, false, false},
    {"Marked8to3", 0, kFastAt8To3, 48000, true, false},
    {"Marked3x", 0, kFastAt3, 44100, false, false},
    {"Marked3xNoisy", 0, kFastAt3, 44100, false, true},
    {"Marked3xInverted", 0, kFastAt3, 48000, true, false},
    {"MarkedFastest", 0, kFastest, 44100, false, false},
    {"MarkedFastestInverted", 0, kFastest, 44100, true, false},
};

Samples RecordTurbo(const TapeTestFile& program, const TurboCase& c) {
  Samples s = c.factor != 0 ? EncodeOwnTurbo(program, c.rate, c.factor, c.invert)
                            : EncodeMarkedTurbo(program, c.rate, c.program, c.invert);
  if (c.noisy) {
    LowPass(&s, c.rate, c.rate / 3.0);
    AddNoise(&s, 25, 23);
  }
  Quantise(&s, 16);
  return s;
}

class TurboDecodes : public testing::TestWithParam<TurboCase> {};

TEST_P(TurboDecodes, ToTheProgram) {
  const TurboCase& c = GetParam();
  const TapeTestFile program = TurboProgram(700, 71);
  DecodeResult result = DecodeSamples(RecordTurbo(program, c), c.rate, 1);
  ASSERT_EQ(result.files.size(), 1u);
  const DecodedFile& got = result.files[0];
  EXPECT_TRUE(got.read.sound);
  EXPECT_EQ(got.header, program.header);
  EXPECT_EQ(got.body, program.body);
  EXPECT_EQ(got.read.form, c.factor != 0 ? kFileTurboOwn : kFileTurboFast);
  EXPECT_TRUE(got.read.programFound);
  double pace = c.factor != 0 ? c.factor
                              : PulseNs(kMachineShortPulse) / static_cast<double>(PulseNs(c.program.shortPulse));
  EXPECT_NEAR(got.read.speed, pace, 0.03 * pace);
  EXPECT_EQ(got.read.loaderLength, c.factor != 0 ? TurboLoaderCodeSize() : kMarkedTurboLoaderSize);
  EXPECT_EQ(got.loader.substr(1, 17), program.header.substr(1, 17));
  // The recording's speed is the loader's, at the machine's pace.
  EXPECT_NEAR(result.signal.speed, 1.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurboDecodes, testing::ValuesIn(kTurboCases), TurboName);

}  // namespace
