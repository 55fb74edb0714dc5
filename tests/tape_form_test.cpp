// The tape forms as descriptions: the encoder records any form from its description alone, to
// the sample, and tells where each file begins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cassette/encoder.h"
#include "tests/support/tape_degrade.h"

namespace {

void Append(void* context, const float* samples, size_t count) {
  auto* out = static_cast<std::vector<float>*>(context);
  out->insert(out->end(), samples, samples + count);
}

// The samples of one file in `form` behind `silenceMs` of silence, and where its mark begins.
std::vector<float> Record(const TapeForm& form, uint32_t rate, const TapeTestFile& file,
                          uint32_t silenceMs, uint64_t* mark) {
  std::vector<float> out;
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, false, Append, &out);
  EncodeSilence(&encoder, silenceMs * 1000);
  *mark = EncodeTapeFile(&encoder, form, reinterpret_cast<const uint8_t*>(file.header.data()),
                         reinterpret_cast<const uint8_t*>(file.body.data()),
                         static_cast<uint16_t>(file.body.size()));
  FinishTapeEncoder(&encoder);
  return out;
}

// Runs of one level: their lengths in samples, high runs positive, low runs negative, silence
// left out.
std::vector<int> Runs(const std::vector<float>& samples) {
  std::vector<int> runs;
  for (size_t i = 0; i < samples.size();) {
    size_t j = i;
    while (j < samples.size() && samples[j] == samples[i]) ++j;
    if (samples[i] != 0.0f) runs.push_back(samples[i] > 0 ? static_cast<int>(j - i) : -static_cast<int>(j - i));
    i = j;
  }
  return runs;
}

// The bits of a pulse sequence read as a machine reads them: high at the read point after the
// rising edge is a 1. Then the bytes: a start bit and eight bits each, after a mark's 1 long.
std::vector<int> BitsAtReadPoint(const std::vector<int>& runs, int readPointSamples) {
  std::vector<int> bits;
  for (size_t i = 0; i + 1 < runs.size(); i += 2) bits.push_back(runs[i] > readPointSamples ? 1 : 0);
  return bits;
}

std::string BytesFrom(const std::vector<int>& bits, size_t from, size_t count) {
  std::string bytes;
  for (size_t b = 0; b < count; ++b) {
    size_t at = from + 9 * b;
    EXPECT_EQ(bits[at], 1) << "start bit of byte " << b;
    int value = 0;
    for (int k = 1; k <= 8; ++k) value = value << 1 | bits[at + static_cast<size_t>(k)];
    bytes += static_cast<char>(value);
  }
  return bytes;
}

TEST(TapeForms, TheStandardFormsShareTheMachinesPulses) {
  EXPECT_EQ(PulseNs(kConventionalForm.longPulse), 958000u);
  EXPECT_EQ(PulseNs(kConventionalForm.shortPulse), 504000u);
  EXPECT_EQ(kConventionalForm.copies, 2);
  EXPECT_EQ(kFastForm.copies, 1);
  EXPECT_EQ(kFastForm.longPulse.highNs, kConventionalForm.longPulse.highNs);
  EXPECT_EQ(kFastForm.shortPulse.lowNs, kConventionalForm.shortPulse.lowNs);
  EXPECT_EQ(kFastForm.readPointNs, kConventionalForm.readPointNs);
  EXPECT_EQ(kFastForm.headerMark.longs, kConventionalForm.headerMark.longs);
  EXPECT_STREQ(kFastForm.name, "fast");
  // Other speeds: every time that much shorter, to the nanosecond.
  constexpr TapeForm twice = TapeFormAtSpeed(kConventionalForm, "2x", 2, 1);
  EXPECT_EQ(twice.longPulse.highNs, 232000u);
  EXPECT_EQ(twice.shortPulse.lowNs, 132000u);
  EXPECT_EQ(twice.readPointNs, 184000u);
  constexpr TapeForm sevenThirds = TapeFormAtSpeed(kFastForm, "7:3", 7, 3);
  EXPECT_EQ(sevenThirds.longPulse.highNs, 198857u);  // 464 us * 3 / 7
  EXPECT_EQ(sevenThirds.headerGapPulses, kFastForm.headerGapPulses);
}

// A form another encoder writes at 44100 Hz: long pulses 20 samples high and 10 low, short ones
// 11 high and 10 low; only the high time tells them apart. Each block once, short gaps.
TEST(TapeForms, TheEncoderRecordsAFormFromItsDescriptionAlone) {
  constexpr uint32_t kRate = 44100;
  auto samplesNs = [](int samples) { return static_cast<uint32_t>(std::lround(samples * 1e9 / kRate)); };
  TapeForm other = TapeFormWithGaps(kFastForm, "other", 100, 100, 1);
  other.longPulse = {samplesNs(20), samplesNs(10)};
  other.shortPulse = {samplesNs(11), samplesNs(10)};
  other.readPointNs = samplesNs(15);
  const TapeTestFile file = MakeTapeTestFile("OTHER", 1, 300, 3);
  uint64_t mark = 0;
  std::vector<float> samples = Record(other, kRate, file, 10, &mark);
  std::vector<int> runs = Runs(samples);
  for (size_t i = 0; i < runs.size(); i += 2) {
    ASSERT_TRUE(runs[i] == 20 || runs[i] == 11) << "high run " << i / 2 << ": " << runs[i];
    ASSERT_EQ(runs[i + 1], -10) << "low run " << i / 2;
  }
  // The gap, the mark (40 long, 40 short), 1 long, then the header, its check, 1 long; then the
  // body's gap and mark, 1 long, the body.
  std::vector<int> bits = BitsAtReadPoint(runs, 15);
  size_t header = 100 + 80 + 1;
  EXPECT_EQ(BytesFrom(bits, header, 128), file.header);
  size_t body = header + 9 * 130 + 1 + 100 + 40 + 1;
  EXPECT_EQ(BytesFrom(bits, body, 300), file.body);
  EXPECT_EQ(bits.size(), body + 9 * 302 + 1);
  // The mark begins after 10 ms of silence and the gap's 100 short pulses of 21 samples.
  EXPECT_EQ(mark, 441u + 100 * 21);
  EXPECT_EQ(samples[mark], kTapeLevel);
  EXPECT_EQ(samples[mark - 1], -kTapeLevel);
}

// The machine's own form: where the encoder says the file begins, the first long pulse of the
// mark rises; each pulse within a sample of its length wherever it lies.
TEST(TapeForms, TheEncoderTellsWhereEachFileBegins) {
  const TapeTestFile file = MakeTapeTestFile("WHERE", 2, 10, 4);
  for (uint32_t rate : {8000u, 22050u, 44100u, 192000u}) {
    SCOPED_TRACE(rate);
    uint64_t mark = 0;
    std::vector<float> samples = Record(kConventionalForm, rate, file, 500, &mark);
    // 0.5 s, then 22000 short pulses of 504 us: 11.588 s.
    EXPECT_EQ(mark, static_cast<uint64_t>(std::llround(11.588 * rate)));
    EXPECT_GT(samples[mark], 0.0f);
    EXPECT_LT(samples[mark - 1], 0.0f);
    size_t high = 0;
    while (samples[mark + high] > 0.0f) ++high;
    EXPECT_NEAR(static_cast<double>(high), 464e-6 * rate, 1.0);
  }
}

}  // namespace
