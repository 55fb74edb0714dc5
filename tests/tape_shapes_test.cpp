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

namespace {

// Where a turbo tape's program part lies: from the end of its loader's file to the silence at
// the end.
struct ProgramPart {
  double from;
  double length;
};

ProgramPart PartOf(const Samples& s, uint32_t rate, const TapeTestFile& loader,
                   const TapeForm& form) {
  double from = LayoutTimes({loader}, form)[0].fileEnd;
  return {from, static_cast<double>(s.size()) / rate - 0.5 - from};
}

TapeTestFile OwnLoaderFile(const TapeTestFile& program) {
  TurboLoader loader;
  EXPECT_EQ(MakeTurboLoader(reinterpret_cast<const uint8_t*>(program.header.data()),
                            kTurboMonitorAddress, &loader),
            nullptr);
  return {std::string(reinterpret_cast<const char*>(loader.header), kTapeHeaderSize),
          std::string(reinterpret_cast<const char*>(loader.body), loader.size)};
}

// A turbo tape whose program is damaged, cut or missing gives a failed file that says so, never
// a sound one; a header block lost behind a marked loader is taken from the loader's copy of it.
TEST(TurboTapes, AProgramNotReadIsAFailedFile) {
  const uint32_t rate = 44100;
  constexpr double kInHeader = 2;
  const TapeTestFile program = TurboProgram(600, 81);
  const Samples own = EncodeOwnTurbo(program, rate, 3);
  const Samples marked = EncodeMarkedTurbo(program, rate, kFastAt3);
  const ProgramPart ownPart = PartOf(own, rate, OwnLoaderFile(program), kTurboLoaderForm);
  const ProgramPart markedPart = PartOf(marked, rate, MarkedTurboLoader(program), kOthersFastForm);
  struct Case {
    const char* name;
    bool own;
    double dropoutAt;  // share of the program part; kInHeader: in its header block; < 0 none
    double cutAt;      // share of the program part, or seconds after it when > 1; < 0 none
    bool sound;
    bool found;
    int headerUse;
    int bodyUse;
  };
  const Case cases[] = {
      {"own: the header block lost", true, kInHeader, -1, false, true, kBlockFailed, kBlockFirstCopy},
      {"own: a body block lost", true, 0.8, -1, false, true, kBlockFirstCopy, kBlockFailed},
      {"own: cut in the body", true, -1, 0.8, false, true, kBlockFirstCopy, kBlockCut},
      {"own: no turbo part", true, -1, 0.0, false, false, kBlockCut, kBlockCut},
      {"marked: the header block lost", false, kInHeader, -1, true, true, kBlockFromLoader,
       kBlockFirstCopy},
      {"marked: the body lost", false, 0.9, -1, false, true, kBlockFirstCopy, kBlockFailed},
      {"marked: cut in the body", false, -1, 0.9, false, true, kBlockFirstCopy, kBlockCut},
      {"marked: no program", false, -1, 0.0, false, false, kBlockMissing, kBlockMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Samples s = c.own ? own : marked;
    const ProgramPart& part = c.own ? ownPart : markedPart;
    if (c.dropoutAt == kInHeader) {
      // 0.1 s into the header block: behind the turbo part's lead pilot, or the fast form's gap
      // and mark.
      const double lead = kTurboLeadPulsesPerFactor * 3 * Us(PulseNs(TurboPulsesAt(3).shortPulse)) / 1e6;
      const double header = c.own ? lead : LayoutTimes({program}, kFastAt3, 0)[0].headerCopy[0];
      Dropout(&s, rate, part.from + header + 0.1, 30);
    } else if (c.dropoutAt >= 0) {
      Dropout(&s, rate, part.from + c.dropoutAt * part.length, 30);
    }
    if (c.cutAt >= 0) s.resize(static_cast<size_t>((part.from + c.cutAt * part.length) * rate));
    DecodeResult result = DecodeSamples(s, rate, 1);
    ASSERT_EQ(result.files.size(), 1u);
    const DecodedFile& got = result.files[0];
    EXPECT_EQ(got.read.sound, c.sound);
    EXPECT_EQ(got.read.form, c.own ? kFileTurboOwn : kFileTurboFast);
    EXPECT_EQ(got.read.programFound, c.found);
    EXPECT_EQ(got.read.headerRead.use, c.headerUse);
    EXPECT_EQ(got.read.bodyRead.use, c.bodyUse);
    // The program's name and addresses, from its header or the loader's.
    EXPECT_EQ(got.header.substr(0, 0x18), program.header.substr(0, 0x18));
    if (c.sound) {
      EXPECT_EQ(got.header, program.header);
      EXPECT_EQ(got.body, program.body);
    }
  }
}

// A marked loader followed by a file that is not its program: the loader is a failed file of
// its own, and the other file is read as it is.
TEST(TurboTapes, AMarkedLoaderBeforeAnotherFile) {
  const uint32_t rate = 44100;
  const TapeTestFile program = TurboProgram(300, 83);
  const TapeTestFile other = MakeTapeTestFile("OTHER", 2, 90, 84);
  Samples s = EncodeFiles({MarkedTurboLoader(program), other}, rate, kOthersFastForm, false, 300);
  DecodeResult result = DecodeSamples(s, rate, 1);
  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_FALSE(result.files[0].read.sound);
  EXPECT_EQ(result.files[0].read.form, kFileTurboFast);
  EXPECT_FALSE(result.files[0].read.programFound);
  EXPECT_TRUE(result.files[1].read.sound);
  EXPECT_EQ(result.files[1].read.form, kFilePlain);
  EXPECT_EQ(result.files[1].header, other.header);
  EXPECT_EQ(result.files[1].body, other.body);
}

}  // namespace
