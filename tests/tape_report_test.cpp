// The report's own arithmetic on reports filled by hand: the findings and where each one starts,
// the numbers as the report writes them, and the level bins samples fall into.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cassette/tape_report.h"

namespace {

// A report of one mono recording at 44100 Hz with a tape signal at nominal speed, nothing in it.
std::unique_ptr<TapeReport> EmptyReport() {
  auto r = std::make_unique<TapeReport>();
  StartTapeReport(r.get(), 1, "hand.wav", 44100, 1, nullptr);
  r->frames = 44100 * 60;
  r->signal = TapeSignal{&kConventionalForm, true, 0, false, 1.0};
  return r;
}

// Every sample of channel 0 at the level of bin `bin`, 1000 of them, `full` at full scale.
void Levels(TapeReport* r, int bin, uint64_t full = 0) {
  r->channel[0].levels[bin] = 1000;
  r->channel[0].samples = 1000;
  r->channel[0].atFullScale = full;
}

std::vector<std::string> Findings(const TapeReport* r) {
  char lines[16][160];
  int count = TapeFindings(r, lines, 16);
  return std::vector<std::string>(lines, lines + count);
}

bool Says(const TapeReport* r, const std::string& text) {
  for (const std::string& line : Findings(r)) {
    if (line == text) return true;
  }
  return false;
}

bool SaysAbout(const TapeReport* r, const std::string& start) {
  for (const std::string& line : Findings(r)) {
    if (line.compare(0, start.size(), start) == 0) return true;
  }
  return false;
}

// A bin's top edge: an eighth of an octave per bin, 160 bins below full scale.
double BinTopDb(int bin) { return (bin + 1 - 160) * 6.020599913 / 8.0; }
static_assert(kLevelBinsBelowFullScale == 160);

TEST(TapeReportFindings, LevelLowBelowMinus24Dbfs) {
  struct Case {
    int bin;
    const char* finding;  // "" for none
  };
  const Case cases[] = {
      {129, ""},                                                // -22.6 dBFS
      {128, ""},                                                // -23.3
      {127, "level low: peaks at -24 dBFS; record it louder"},  // -24.1
      {119, "level low: peaks at -30 dBFS; record it louder"},
      {40, "level low: peaks at -90 dBFS; record it louder"},  // -89.6
      {39, "silence: no sample above -90 dBFS on channel 1"},  // -90.3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bin);
    auto r = EmptyReport();
    Levels(r.get(), c.bin);
    EXPECT_NEAR(PeakLevelDb(r.get(), 0), BinTopDb(c.bin), 1e-9);
    if (c.finding[0] == '\0') {
      EXPECT_FALSE(SaysAbout(r.get(), "level low")) << Findings(r.get())[0];
      EXPECT_FALSE(SaysAbout(r.get(), "silence"));
    } else {
      EXPECT_TRUE(Says(r.get(), c.finding)) << Findings(r.get())[0];
    }
  }
}

TEST(TapeReportFindings, ClippedAboveHalfAPerCentAtFullScale) {
  auto r = EmptyReport();
  Levels(r.get(), 159, 5);
  EXPECT_FALSE(SaysAbout(r.get(), "signal clipped"));
  Levels(r.get(), 159, 6);
  EXPECT_TRUE(Says(r.get(), "signal clipped: 0.6 % of the samples at full scale; record it quieter"));
}

TEST(TapeReportFindings, SpeedOffNominalBeyondThreePerCent) {
  struct Case {
    double speed;
    const char* finding;
  };
  const Case cases[] = {{1.029, ""}, {0.971, ""}, {1.031, "the tape runs 3.1 % fast"},
                        {0.9, "the tape runs 10.0 % slow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    auto r = EmptyReport();
    Levels(r.get(), 150);
    r->signal.speed = c.speed;
    if (c.finding[0] == '\0') {
      EXPECT_FALSE(SaysAbout(r.get(), "the tape runs"));
    } else {
      EXPECT_TRUE(Says(r.get(), c.finding));
    }
  }
  auto none = EmptyReport();
  none->signal.found = false;
  none->signal.speed = 0.5;
  EXPECT_FALSE(SaysAbout(none.get(), "the tape runs"));
  EXPECT_TRUE(Says(none.get(), "no tape signal: no tape mark was found on any channel"));
}

// The speed over 16 parts of the measured stretch, each of 256 pulses or more: a drift beyond
// 2 % between the slowest and the fastest part is a finding.
TEST(TapeReportFindings, SpeedDriftBeyondTwoPerCent) {
  struct Case {
    double last;       // the last part's speed; the others run at 100 %
    uint32_t pulses;   // per part
    const char* finding;
  };
  const Case cases[] = {
      {1.019, 256, ""},
      {1.03, 256, "speed drifts by 3 %: from 100.0 % to 103.0 % of nominal"},
      {1.03, 255, ""},  // too few pulses to tell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    auto r = EmptyReport();
    Levels(r.get(), 150);
    ReportSeries* s = &r->stream[0].speed;
    s->used = 16;
    for (uint32_t i = 0; i < 16; ++i) {
      double speed = i == 15 ? c.last : 1.0;
      s->count[i] = c.pulses;
      s->sum[i] = static_cast<float>(speed * c.pulses);
    }
    if (c.finding[0] == '\0') {
      EXPECT_FALSE(SaysAbout(r.get(), "speed drifts"));
    } else {
      EXPECT_TRUE(Says(r.get(), c.finding)) << Findings(r.get())[0];
    }
  }
}

TEST(TapeReportFindings, DropoutsAndWhereTheyLie) {
  auto r = EmptyReport();
  Levels(r.get(), 150);
  ReportStream* s = &r->stream[0];
  s->dropouts = 4;
  for (uint64_t i = 0; i < 4; ++i) s->dropoutFrames[i] = r->frames / 2 + i;
  EXPECT_TRUE(Says(r.get(), "4 dropouts in the second half (the signal gone inside a block)"));
  s->dropouts = 1;
  s->dropoutFrames[0] = 10;
  EXPECT_TRUE(Says(r.get(), "1 dropout in the first half (the signal gone inside a block)"));
}

TEST(TapeReportFindings, HowTheFilesWereRead) {
  auto r = EmptyReport();
  Levels(r.get(), 150);
  EXPECT_TRUE(Says(r.get(), "no file found"));
  TapeFileLine line{};
  line.sound = true;
  AddReportFile(r.get(), &line);
  EXPECT_TRUE(Says(r.get(), "every file read from its first copies"));
  line.bodyRead.use = kBlockSecondCopy;
  AddReportFile(r.get(), &line);
  EXPECT_TRUE(Says(r.get(), "1 block read from the second copy"));
  line.sound = false;
  line.headerRead.use = kBlockCut;
  AddReportFile(r.get(), &line);
  EXPECT_TRUE(Says(r.get(), "the recording ends inside a header"));
  EXPECT_TRUE(Says(r.get(), "1 of 3 files damaged"));
  EXPECT_EQ(r->sound, 2);
  EXPECT_EQ(r->damaged, 1);
}

TEST(TapeReportNumbers, FixedDecimalsRoundHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.5, 0, "3"},         {-2.5, 0, "-3"},     {1.25, 1, "1.3"},  {-1.25, 1, "-1.3"},
      {-0.04, 1, "0.0"},     {0.0005, 3, "0.001"}, {12.3456, 2, "12.35"}, {7, 5, "7.000"},
      {7, -1, "7"},          {1e16, 1, "0.0"},    {-1e16, 0, "0"},
  };
  for (const Case& c : cases) {
    char text[40];
    FormatFixed(c.value, c.decimals, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value << " to " << c.decimals;
  }
  char text[40];
  FormatFixed(std::numeric_limits<double>::quiet_NaN(), 1, text, sizeof text);
  EXPECT_STREQ(text, "0.0");
}

// A sample's level bin: an eighth of an octave each, full scale at the top of bin 159, louder
// samples in the bins above, up to the last.
TEST(TapeReportLevels, SamplesFallIntoEighthOctaveBins) {
  struct Case {
    float sample;
    double peakDb;  // PeakLevelDb of a channel of that sample alone
  };
  const Case cases[] = {
      {0.5f, BinTopDb(152)},      {-0.5f, BinTopDb(152)},  {0.54f, BinTopDb(152)},
      {0.57f, BinTopDb(153)},     {1.0f, BinTopDb(160)},   {0.999f, BinTopDb(159)},
      {100.0f, BinTopDb(199)},    {1e-9f, BinTopDb(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    auto r = std::make_unique<TapeReport>();
    StartTapeReport(r.get(), 1, "levels.wav", 8000, 1, nullptr);
    std::vector<float> samples(2000, c.sample);
    ReportFrames(r.get(), samples.data(), samples.size());
    if (c.peakDb == BinTopDb(0)) {
      EXPECT_LT(PeakLevelDb(r.get(), 0), -150.0) << "bin 0 is silence";
    } else {
      EXPECT_NEAR(PeakLevelDb(r.get(), 0), c.peakDb, 1e-9);
    }
    EXPECT_EQ(r->channel[0].samples, 2000u);
    EXPECT_EQ(r->channel[0].atFullScale, c.sample >= 0.99f || c.sample <= -0.99f ? 2000u : 0u);
  }
  // A thousandth of the samples louder than the rest (clicks) leaves the peak where it was.
  auto r = std::make_unique<TapeReport>();
  StartTapeReport(r.get(), 1, "clicks.wav", 8000, 1, nullptr);
  std::vector<float> samples(2000, 0.25f);
  samples[7] = samples[900] = 1.0f;
  ReportFrames(r.get(), samples.data(), samples.size());
  EXPECT_NEAR(PeakLevelDb(r.get(), 0), BinTopDb(144), 1e-9);
}

// What counts as a block that wants a close-up, and where a block reaches.
TEST(TapeReportBlocks, CloseUpsAndTheirBlocks) {
  EXPECT_FALSE(WantsCloseUp(kBlockFirstCopy));
  EXPECT_FALSE(WantsCloseUp(kBlockMissing));
  for (int use : {kBlockSecondCopy, kBlockCombined, kBlockFailed, kBlockCut}) EXPECT_TRUE(WantsCloseUp(use));
  auto r = EmptyReport();
  EXPECT_NEAR(CloseUpHalfFrames(r.get()), kCloseUpHalfMs * 44.1, 1e-9);
  TapeBlockPlace place{};
  place.markFrame = 1000;
  EXPECT_FALSE(InBlock(r.get(), &place, 1500)) << "a block without copies holds nothing";
  place.copies = 2;
  place.copyStart[0] = 2000;
  place.copyEnd[0] = 5000;
  place.copyStart[1] = 6000;
  place.copyEnd[1] = 9000;
  EXPECT_EQ(BlockEndFrame(&place), 9000u);
  EXPECT_FALSE(InBlock(r.get(), &place, 999));
  EXPECT_TRUE(InBlock(r.get(), &place, 1000));
  EXPECT_TRUE(InBlock(r.get(), &place, 9000 + 264));
  EXPECT_FALSE(InBlock(r.get(), &place, 9000 + 265));
}

}  // namespace
