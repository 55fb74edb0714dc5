// The tape decoder against recordings made in the tests: the encoder's samples through what real
// tapes, players and sound cards do to them, each at the limit the decoder is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cassette/decoder.h"
#include "tests/support/tape_degrade.h"

namespace {

constexpr TapeForm kFast = kFastForm;
constexpr TapeForm kConventional = kConventionalForm;
// Both copies, with gaps short enough for many runs.
constexpr TapeForm kShortGaps = TapeFormWithGaps(kConventionalForm, "short gaps", 600, 600, 2);

std::vector<TapeTestFile> TwoFiles() {
  return {MakeTapeTestFile("FIRST", 1, 96, 11), MakeTapeTestFile("SECOND FILE", 2, 23, 12)};
}

// A recording made for a case, and the rate it is at.
struct Recording {
  Samples frames;
  uint32_t rate;
  int channels = 1;
};

using Maker = std::function<Recording(const std::vector<TapeTestFile>&)>;

struct SignalCase {
  const char* name;
  Maker make;
  bool inverted;       // what the decoder must find
  double speed;        // the same, within 1 %
  int channel = 0;
};

// The encoder's recording at `rate`, changed in place by `change`.
Maker Clean(uint32_t rate, const TapeForm& form, bool invert = false,
            std::function<void(Samples*, uint32_t)> change = nullptr) {
  return [=](const std::vector<TapeTestFile>& files) {
    Recording r{EncodeFiles(files, rate, form, invert), rate};
    if (change) change(&r.frames, rate);
    return r;
  };
}

// Played `speed` times as fast, with wow and flutter, then changed by `change`.
Maker Played(uint32_t rate, double speed, double wow, double flutter,
             std::function<void(Samples*, uint32_t)> change = nullptr, bool invert = false) {
  return [=](const std::vector<TapeTestFile>& files) {
    Samples encoded = EncodeFiles(files, 2 * rate, kFast, invert);
    Recording r{Warp(encoded, 2 * rate, rate, speed, wow, 1.0, flutter, 10.0), rate};
    if (change) change(&r.frames, rate);
    return r;
  };
}

// Noise of a quarter of full scale in place of the silence before, between and after the files.
Recording NoiseAround(const std::vector<TapeTestFile>& files) {
  const uint32_t rate = 22050;
  Samples out = NoiseOnly(rate, 0.25f, 5);
  for (size_t i = 0; i < files.size(); ++i) {
    Samples one = EncodeFiles({files[i]}, rate, kFast, false, 0);
    out.insert(out.end(), one.begin(), one.end());
    Samples noise = NoiseOnly(rate, 0.25f, static_cast<uint32_t>(6 + i));
    out.insert(out.end(), noise.begin(), noise.end());
  }
  return Recording{out, rate};
}

// The recording on channel `on` of `channels`, the others silent or noisy; or on two at once.
Maker OnChannel(int channels, int on, bool othersNoisy, bool alsoOnFirst = false) {
  return [=](const std::vector<TapeTestFile>& files) {
    const uint32_t rate = 22050;
    Samples signal = EncodeFiles(files, rate, kFast);
    std::vector<Samples> all;
    for (int k = 0; k < channels; ++k) {
      if (k == on || (alsoOnFirst && k == 0)) {
        all.push_back(signal);
      } else {
        all.push_back(othersNoisy ? NoiseOnly(signal.size(), 0.3f, static_cast<uint32_t>(20 + k))
                                  : Samples(signal.size(), 0.0f));
      }
    }
    return Recording{Interleave(all), rate, channels};
  };
}

void ExpectFilesExactly(const DecodeResult& result, const std::vector<TapeTestFile>& files,
                        int headerUse = kBlockFirstCopy, int bodyUse = kBlockFirstCopy) {
  ASSERT_EQ(result.files.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const DecodedFile& got = result.files[i];
    EXPECT_TRUE(got.read.sound) << "file " << i;
    EXPECT_EQ(got.header, files[i].header) << "file " << i;
    EXPECT_EQ(got.body, files[i].body) << "file " << i;
    EXPECT_EQ(got.read.headerRead.use, headerUse) << "file " << i;
    EXPECT_EQ(got.read.bodyRead.use, bodyUse) << "file " << i;
  }
}

std::function<void(Samples*, uint32_t)> Chain(std::vector<std::function<void(Samples*, uint32_t)>> steps) {
  return [=](Samples* s, uint32_t rate) {
    for (const auto& step : steps) step(s, rate);
  };
}

const SignalCase kSignalCases[] = {
    {"8000 Hz", Clean(8000, kFast), false, 1.0},
    {"11025 Hz", Clean(11025, kFast), false, 1.0},
    {"22050 Hz", Clean(22050, kFast), false, 1.0},
    {"44100 Hz", Clean(44100, kFast), false, 1.0},
    {"48000 Hz inverted", Clean(48000, kFast, true), true, 1.0},
    {"96000 Hz", Clean(96000, kFast), false, 1.0},
    {"192000 Hz inverted", Clean(192000, kFast, true), true, 1.0},
    {"conventional 22050 Hz", Clean(22050, kConventional), false, 1.0},
    {"conventional inverted 11025 Hz", Clean(11025, kConventional, true), true, 1.0},
    {"8-bit", Clean(22050, kFast, false, [](Samples* s, uint32_t) { Quantise(s, 8); }), false, 1.0},
    {"16-bit", Clean(44100, kFast, false, [](Samples* s, uint32_t) { Quantise(s, 16); }), false, 1.0},
    {"24-bit", Clean(48000, kFast, false, [](Samples* s, uint32_t) { Quantise(s, 24); }), false, 1.0},
    {"32-bit", Clean(32000, kFast, true, [](Samples* s, uint32_t) { Quantise(s, 32); }), true, 1.0},
    {"20 % slow", Played(22050, 0.8, 0, 0), false, 0.8},
    {"20 % fast", Played(22050, 1.2, 0, 0), false, 1.2},
    {"20 % slow, wow 3 %, flutter 1 %", Played(22050, 0.8, 0.03, 0.01), false, 0.8},
    {"20 % fast, wow 3 %, flutter 1 %, inverted", Played(44100, 1.2, 0.03, 0.01, nullptr, true),
     true, 1.2},
    {"20 % fast at 11025 Hz", Played(11025, 1.2, 0, 0), false, 1.2},
    {"20 % slow at 8000 Hz, wow 3 %, flutter 1 %", Played(8000, 0.8, 0.03, 0.01), false, 0.8},
    {"20 % fast at 8000 Hz, wow 3 %, flutter 1 %, inverted",
     Played(8000, 1.2, 0.03, 0.01, nullptr, true), true, 1.2},
    {"moving DC offset",
     Clean(22050, kFast, false, [](Samples* s, uint32_t r) { AddOffset(s, r, 0.2f, 0.2f, 0.7); }),
     false, 1.0},
    {"AC coupling at 200 Hz",
     Clean(22050, kFast, false, [](Samples* s, uint32_t r) { HighPass(s, r, 200); }), false, 1.0},
    {"-40 dBFS float",
     Clean(44100, kFast, false, [](Samples* s, uint32_t) { Amplify(s, -40 + 2.5); }), false, 1.0},
    {"-40 dBFS 16-bit", Clean(44100, kFast, false, Chain({[](Samples* s, uint32_t) { Amplify(s, -37.5); },
                                                          [](Samples* s, uint32_t) { Quantise(s, 16); }})),
     false, 1.0},
    {"hard clipping", Clean(22050, kFast, false, Chain({[](Samples* s, uint32_t) { Amplify(s, 30); },
                                                         [](Samples* s, uint32_t) { Clip(s, 1.0f); }})),
     false, 1.0},
    {"band limit 3 kHz at 44100 Hz",
     Clean(44100, kFast, false, [](Samples* s, uint32_t r) { LowPass(s, r, 3000); }), false, 1.0},
    {"band limit 3 kHz at 8000 Hz",
     Clean(8000, kFast, false, [](Samples* s, uint32_t r) { LowPass(s, r, 3000); }), false, 1.0},
    {"white noise 10 dB SNR",
     Clean(44100, kFast, false, [](Samples* s, uint32_t) { AddNoise(s, 10, 3); }), false, 1.0},
    {"white noise 10 dB SNR at 11025 Hz",
     Clean(11025, kFast, false, [](Samples* s, uint32_t) { AddNoise(s, 10, 5); }), false, 1.0},
    // At 8000 Hz a short pulse's half is one to three samples and the same noise power lies in
    // half the band: every file is read at 12 dB, about three in four at 10.
    {"white noise 12 dB SNR at 8000 Hz",
     Clean(8000, kFast, false, [](Samples* s, uint32_t) { AddNoise(s, 12, 7); }), false, 1.0},
    {"white noise 10 dB SNR at 12000 Hz", Clean(12000, kFast, false, [](Samples* s, uint32_t) { AddNoise(s, 10, 9); }),
     false, 1.0},
    {"white noise 12 dB SNR at 12000 Hz, 15 % fast",
     Played(12000, 1.15, 0, 0, [](Samples* s, uint32_t) { AddNoise(s, 12, 9); }), false, 1.15},
    {"conventional, 10 dB SNR, wow and flutter",
     [](const std::vector<TapeTestFile>& files) {
       Samples encoded = EncodeFiles(files, 44100, kConventional);
       Recording r{Warp(encoded, 44100, 22050, 1.0, 0.03, 1.0, 0.01, 10.0), 22050};
       AddNoise(&r.frames, 10, 6);
       return r;
     },
     false, 1.0},
    {"white noise 10 dB SNR at 22050 Hz, inverted",
     Clean(22050, kFast, true, [](Samples* s, uint32_t) { AddNoise(s, 10, 4); }), true, 1.0},
    {"mains hum 50 Hz",
     Clean(22050, kFast, false, [](Samples* s, uint32_t r) { AddHum(s, r, 50, 0.3f); }), false, 1.0},
    {"mains hum 60 Hz",
     Clean(44100, kFast, false, [](Samples* s, uint32_t r) { AddHum(s, r, 60, 0.3f); }), false, 1.0},
    {"clicks", Clean(44100, kFast, false, [](Samples* s, uint32_t r) { AddClicks(s, r, 4, 9); }),
     false, 1.0},
    {"clicks at 16000 Hz, where one is half a short half pulse",
     Clean(16000, kFast, false, [](Samples* s, uint32_t r) { AddClicks(s, r, 4, 9); }), false, 1.0},
    {"clicks at 22050 Hz", Clean(22050, kFast, false, [](Samples* s, uint32_t r) { AddClicks(s, r, 6, 10); }),
     false, 1.0},
    {"noise before, between and after", NoiseAround, false, 1.0},
    {"right of two channels, left silent", OnChannel(2, 1, false), false, 1.0, 1},
    {"third of four channels, others noisy", OnChannel(4, 2, true), false, 1.0, 2},
    {"the same on both channels", OnChannel(2, 1, false, true), false, 1.0, 0},
    {"an old tape: 8-bit, inverted, 7 % slow, 3 kHz, hum, 20 dB SNR",
     Played(22050, 0.93, 0.01, 0.003,
            Chain({[](Samples* s, uint32_t r) { LowPass(s, r, 3000); },
                   [](Samples* s, uint32_t r) { AddHum(s, r, 50, 0.05f); },
                   [](Samples* s, uint32_t) { AddNoise(s, 20, 8); },
                   [](Samples* s, uint32_t) { Quantise(s, 8); }}),
            true),
     true, 0.93},
};

TEST(TapeDecoder, ReadsEveryFileExactlyThroughEachDegradation) {
  const std::vector<TapeTestFile> files = TwoFiles();
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.name);
    Recording r = c.make(files);
    DecodeResult result = DecodeSamples(r.frames, r.rate, r.channels);
    ExpectFilesExactly(result, files);
    EXPECT_TRUE(result.signal.found);
    EXPECT_EQ(result.signal.inverted, c.inverted);
    EXPECT_EQ(result.signal.channel, c.channel);
    EXPECT_NEAR(result.signal.speed, c.speed, 0.01 * c.speed);
  }
}

}  // namespace

namespace {

// Damage placed by time: a stretch of silence in a block copy, `at` seconds into it.
struct Damage {
  int block;  // 0 header, 1 body
  int copy;   // 0 first, 1 second
  double at;
  double lengthMs;
};

struct CopyCase {
  const char* name;
  TapeForm form;
  std::vector<Damage> damage;
  int headerUse;
  int bodyUse;
};

double CopyTime(const BlockTimes& t, const Damage& d) {
  return (d.block == 0 ? t.headerCopy : t.bodyCopy)[d.copy] + d.at;
}

bool Within(uint64_t frame, double from, double to, uint32_t rate) {
  double seconds = static_cast<double>(frame) / rate;
  return seconds >= from - 0.01 && seconds <= to + 0.01;
}

TEST(TapeDecoder, TakesTheSoundCopyOrCombinesTheCopiesOfADamagedBlock) {
  const uint32_t rate = 11025;
  const std::vector<TapeTestFile> files = {MakeTapeTestFile("DAMAGED", 1, 96, 31)};
  const CopyCase cases[] = {
      {"header's first copy", kConventional, {{0, 0, 0.2, 15}}, kBlockSecondCopy, kBlockFirstCopy},
      {"body's first copy", kConventional, {{1, 0, 0.3, 15}}, kBlockFirstCopy, kBlockSecondCopy},
      {"body's second copy only", kConventional, {{1, 1, 0.3, 15}}, kBlockFirstCopy, kBlockFirstCopy},
      {"both header copies, apart", kConventional, {{0, 0, 0.1, 20}, {0, 1, 0.6, 20}},
       kBlockCombined, kBlockFirstCopy},
      {"both body copies, apart", kConventional, {{1, 0, 0.45, 12}, {1, 1, 0.05, 12}},
       kBlockFirstCopy, kBlockCombined},
      {"both body copies, same bytes", kConventional, {{1, 0, 0.3, 15}, {1, 1, 0.3, 15}},
       kBlockFirstCopy, kBlockFailed},
      {"fast form body", kFast, {{1, 0, 0.3, 15}}, kBlockFirstCopy, kBlockFailed},
      // The body is read by its own length; the file is still not sound.
      {"fast form header", kFast, {{0, 0, 0.3, 15}}, kBlockFailed, kBlockFirstCopy},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Samples recording = EncodeFiles(files, rate, c.form);
    BlockTimes times = LayoutTimes(files, c.form)[0];
    for (const Damage& d : c.damage) Dropout(&recording, rate, CopyTime(times, d), d.lengthMs);
    DecodeResult result = DecodeSamples(recording, rate, 1);
    ASSERT_EQ(result.files.size(), 1u);
    const DecodedFile& got = result.files[0];
    EXPECT_EQ(got.read.headerRead.use, c.headerUse);
    EXPECT_EQ(got.read.bodyRead.use, c.bodyUse);
    bool sound = BlockIsSound(c.headerUse) && BlockIsSound(c.bodyUse);
    EXPECT_EQ(got.read.sound, sound);
    // The speed comes from whole copies of a known size: a body read without a sound header's
    // Size adds nothing to it.
    EXPECT_NEAR(result.signal.speed, 1.0, 0.01);
    if (BlockIsSound(c.headerUse)) {
      EXPECT_EQ(got.header, files[0].header);
    }
    if (sound) {
      EXPECT_EQ(got.body, files[0].body);
    }
    // A block not read from its first copy says where the first copy went wrong.
    const Damage& first = c.damage[0];
    const TapeBlockRead& read = first.block == 0 ? got.read.headerRead : got.read.bodyRead;
    if (first.copy == 0) {
      double from = CopyTime(times, first);
      EXPECT_TRUE(Within(read.problemFrame, from, from + first.lengthMs / 1000, rate))
          << read.problemFrame / static_cast<double>(rate) << " s, damage at " << from;
    }
  }
}

// Two recordings of a file whose header or body differs by two bytes swapped (the same check,
// the same pulses in number and so the same length on tape), spliced between the block's copies:
// each copy passes its own check, yet they differ. Neither can be trusted: the block fails and
// the file is not sound.
TEST(TapeDecoder, FailsABlockWhoseCopiesBothPassTheirCheckButDiffer) {
  const uint32_t rate = 11025;
  const TapeTestFile original = MakeTapeTestFile("SPLICED", 1, 96, 41);
  const BlockTimes times = LayoutTimes({original}, kConventional)[0];
  for (int block = 0; block < 2; ++block) {
    SCOPED_TRACE(block == 0 ? "header" : "body");
    TapeTestFile other = original;
    std::string& bytes = block == 0 ? other.header : other.body;
    size_t at = block == 0 ? 24 : 0;  // in the comment, or the body's first bytes
    while (bytes[at] == bytes[at + 1]) ++at;
    std::swap(bytes[at], bytes[at + 1]);
    Samples first = EncodeFiles({original}, rate, kConventional);
    Samples second = EncodeFiles({other}, rate, kConventional);
    ASSERT_EQ(first.size(), second.size());
    // Half way through the short gap in front of the second copy.
    double splice = (block == 0 ? times.headerCopy : times.bodyCopy)[1] - 0.06;
    for (const Samples* alone : {&first, &second}) {
      DecodeResult result = DecodeSamples(*alone, rate, 1);
      ASSERT_EQ(result.files.size(), 1u);
      EXPECT_TRUE(result.files[0].read.sound);
    }
    DecodeResult result = DecodeSamples(Splice(first, second, rate, splice), rate, 1);
    ASSERT_EQ(result.files.size(), 1u);
    const TapeFileRead& read = result.files[0].read;
    EXPECT_EQ(read.headerRead.use, block == 0 ? kBlockFailed : kBlockFirstCopy);
    EXPECT_EQ(read.bodyRead.use, block == 1 ? kBlockFailed : kBlockFirstCopy);
    EXPECT_FALSE(read.sound);
  }
}

TEST(TapeDecoder, ReportsAFileCutShortByTheRecordingsEnd) {
  const uint32_t rate = 22050;
  const std::vector<TapeTestFile> files = TwoFiles();
  const BlockTimes second = LayoutTimes(files, kFast)[1];
  struct Cut {
    const char* name;
    double at;  // seconds
    int headerUse;
    int bodyUse;
  };
  const Cut cuts[] = {
      {"in the body", second.bodyCopy[0] + 0.05, kBlockFirstCopy, kBlockCut},
      {"before the body", second.bodyCopy[0] - 1.0, kBlockFirstCopy, kBlockCut},
      {"in the header", second.headerCopy[0] + 0.4, kBlockCut, kBlockCut},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    Samples recording = EncodeFiles(files, rate, kFast);
    recording.resize(static_cast<size_t>(cut.at * rate));
    DecodeResult result = DecodeSamples(recording, rate, 1);
    ASSERT_EQ(result.files.size(), 2u);
    EXPECT_TRUE(result.files[0].read.sound);
    const DecodedFile& got = result.files[1];
    EXPECT_FALSE(got.read.sound);
    EXPECT_EQ(got.read.headerRead.use, cut.headerUse);
    EXPECT_EQ(got.read.bodyRead.use, cut.bodyUse);
    EXPECT_EQ(got.read.bodyRead.problemFrame, recording.size());
    if (cut.headerUse == kBlockFirstCopy) {
      EXPECT_EQ(got.header, files[1].header);
    }
    // What was read of the body before the end is there, and nothing else.
    EXPECT_LT(got.body.size(), files[1].body.size());
    EXPECT_EQ(got.body, files[1].body.substr(0, got.body.size()));
  }
}

TEST(TapeDecoder, ReportsAHeaderWhoseBodyNeverCame) {
  const uint32_t rate = 11025;
  const std::vector<TapeTestFile> files = TwoFiles();
  const BlockTimes first = LayoutTimes(files, kFast)[0];
  Samples recording = EncodeFiles(files, rate, kFast);
  // From the middle of the first file's short gap to the end of its body: gone.
  size_t from = static_cast<size_t>((first.bodyCopy[0] - 1.0) * rate);
  size_t to = static_cast<size_t>(first.fileEnd * rate) + 10;
  recording.erase(recording.begin() + static_cast<long>(from), recording.begin() + static_cast<long>(to));
  DecodeResult result = DecodeSamples(recording, rate, 1);
  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.files[0].header, files[0].header);
  EXPECT_EQ(result.files[0].read.bodyRead.use, kBlockMissing);
  EXPECT_FALSE(result.files[0].read.sound);
  ExpectFilesExactly(DecodeResult{{result.files[1]}, result.signal}, {files[1]});
}

TEST(TapeDecoder, GivesTheSameResultsWhateverThePiecesTheSamplesComeIn) {
  const uint32_t rate = 11025;
  const std::vector<TapeTestFile> files = TwoFiles();
  Samples recording = EncodeFiles(files, rate, kFast);
  AddNoise(&recording, 14, 17);
  DecodeResult whole = DecodeSamples(recording, rate, 1, recording.size());
  ExpectFilesExactly(whole, files);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1000}}) {
    SCOPED_TRACE(piece);
    DecodeResult result = DecodeSamples(recording, rate, 1, piece);
    ASSERT_EQ(result.files.size(), whole.files.size());
    for (size_t i = 0; i < whole.files.size(); ++i) {
      EXPECT_EQ(result.files[i].read.startFrame, whole.files[i].read.startFrame);
      EXPECT_EQ(result.files[i].body, whole.files[i].body);
    }
    EXPECT_EQ(result.signal.speed, whole.signal.speed);
  }
}

// A long recording in the conventional form, fed to two decoders at once in pieces of odd and
// changing sizes: each finds every file exactly and both report the same, so no state is shared
// between decoders or lost between pieces and files.
TEST(TapeDecoder, TwoDecodersAtOnceReadALongRecordingInOddPieces) {
  const uint32_t rate = 11025;
  const std::vector<TapeTestFile> files = {MakeTapeTestFile("ONE", 1, 4096, 51),
                                           MakeTapeTestFile("TWO", 2, 1, 52),
                                           MakeTapeTestFile("THREE", 1, 3000, 53)};
  Samples recording = EncodeFiles(files, rate, kConventional, true);
  AddNoise(&recording, 20, 54);
  DecodeResult results[2];
  TapeDecoder* decoders[2];
  for (int k = 0; k < 2; ++k) decoders[k] = CreateTapeDecoder(rate, 1, CollectDecodedFile, &results[k]);
  std::mt19937 random(55);
  size_t at[2] = {0, 0};
  while (at[0] < recording.size() || at[1] < recording.size()) {
    for (int k = 0; k < 2; ++k) {
      size_t n = std::min<size_t>(1 + 2 * (random() % 1500), recording.size() - at[k]);
      FeedTapeDecoder(decoders[k], recording.data() + at[k], n);
      at[k] += n;
    }
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    FinishTapeDecoder(decoders[k]);
    GetTapeSignal(decoders[k], &results[k].signal);
    DestroyTapeDecoder(decoders[k]);
    ExpectFilesExactly(results[k], files);
    EXPECT_TRUE(results[k].signal.inverted);
  }
  ASSERT_EQ(results[0].files.size(), results[1].files.size());
  for (size_t i = 0; i < results[0].files.size(); ++i) {
    EXPECT_EQ(results[0].files[i].read.startFrame, results[1].files[i].read.startFrame);
  }
  EXPECT_EQ(results[0].signal.speed, results[1].signal.speed);
}

TEST(TapeDecoder, FindsNothingInSilenceOrNoise) {
  const uint32_t rate = 22050;
  for (float level : {0.0f, 0.001f, 0.5f}) {
    DecodeResult result = DecodeSamples(NoiseOnly(rate * 5, level, 3), rate, 1);
    EXPECT_TRUE(result.files.empty());
    EXPECT_FALSE(result.signal.found);
    EXPECT_EQ(result.signal.channel, -1);
  }
}

// Heavy noise, dropouts, clicks and wrong speeds, at random: whatever the decoder calls sound is
// exactly one of the files recorded. Both forms: with two copies, blocks are also combined.
void SweepDamage(const TapeForm& form, int runs, uint32_t seed, uint32_t rate = 11025) {
  const std::vector<TapeTestFile> files = {MakeTapeTestFile("ALPHA", 1, 64, 41),
                                           MakeTapeTestFile("BETA", 5, 40, 42)};
  const Samples clean = EncodeFiles(files, rate, form, false, 200);
  std::mt19937 random(seed);
  int sound = 0, reported = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Samples s = Warp(clean, rate, rate, 0.85 + 0.3 * unit(random), 0.03 * unit(random), 1.0,
                     0.01 * unit(random), 10.0);
    for (int k = static_cast<int>(random() % 6); k > 0; --k) {
      Dropout(&s, rate, unit(random) * static_cast<double>(s.size()) / rate, 1 + 20 * unit(random));
    }
    // At the lowest rate a click is as long as a short half pulse, and noise weighs more.
    const bool lowest = rate < 10000;
    AddClicks(&s, rate, (lowest ? 1 : 6) * unit(random), static_cast<uint32_t>(random()));
    // The band limit stays below half the rate.
    if (random() & 1) LowPass(&s, rate, 2500 + (lowest ? 1000 : 2000) * unit(random));
    AddNoise(&s, (lowest ? 12 : 2) + 20 * unit(random), static_cast<uint32_t>(random()));
    DecodeResult result = DecodeSamples(s, rate, 1);
    for (const DecodedFile& got : result.files) {
      ++reported;
      if (!got.read.sound) continue;
      ++sound;
      bool known = false;
      for (const TapeTestFile& f : files) known = known || (got.header == f.header && got.body == f.body);
      EXPECT_TRUE(known);
    }
  }
  // The sweep is not idle: files are found, some sound, some not (fewer at the lowest rate).
  EXPECT_GT(sound, rate < 10000 ? runs / 20 : runs / 4);
  EXPECT_GT(reported, sound);
}

TEST(TapeDecoder, NeverCallsAWrongFileSound) {
  SweepDamage(kFast, 40, 2024);
  // Two copies with gaps short enough for a quick test.
  SweepDamage(kShortGaps, 30, 2025);
  // At 22050 Hz, where a click of two samples is nearly half a short half pulse.
  SweepDamage(kFast, 30, 2028, 22050);
  SweepDamage(kShortGaps, 20, 2029, 22050);
  // At 8000 Hz, where a half pulse is a sample or two.
  SweepDamage(kFast, 40, 2026, 8000);
  SweepDamage(kShortGaps, 30, 2027, 8000);
}

// At 8000 Hz a click of two samples is as long as a short half pulse: it can turn a short and a
// long pulse into a long and a short one, which the check (a count of 1 bits) cannot see, or make
// the silence after a file look like a second copy. Such a file must come out damaged. The cases
// with noise and speed are ones where a click once did swap a pair.
TEST(TapeDecoder, NeverTakesAPulsePairSwappedByAClickForData) {
  struct ClickCase {
    uint32_t seed;
    double snrDb;  // 0: no noise
    double clicksPerSecond;
    double speed;  // with wow of 3 % and flutter of 1 %, when not 1
  };
  std::vector<ClickCase> cases;
  for (uint32_t k = 0; k < 20; ++k) cases.push_back({k, 0, 4, 1.0});
  cases.push_back({433, 14, 6, 1.0});
  cases.push_back({516, 12, 2, 1.15});
  cases.push_back({522, 12, 2, 1.15});
  int sound = 0;
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<TapeTestFile> files = {
        MakeTapeTestFile("FIRST", 1, 96, 11 + 100 * c.seed),
        MakeTapeTestFile("SECOND FILE", 2, 23, 12 + 100 * c.seed)};
    Samples s = c.speed == 1.0
                    ? EncodeFiles(files, 8000, kFast)
                    : Warp(EncodeFiles(files, 16000, kFast), 16000, 8000, c.speed, 0.03, 1.0, 0.01, 10.0);
    if (c.snrDb > 0) AddNoise(&s, c.snrDb, 1000 + c.seed);
    AddClicks(&s, 8000, c.clicksPerSecond, 2000 + c.seed);
    DecodeResult result = DecodeSamples(s, 8000, 1);
    for (const DecodedFile& got : result.files) {
      if (!got.read.sound) continue;
      ++sound;
      bool known = false;
      for (const TapeTestFile& f : files) known = known || (got.header == f.header && got.body == f.body);
      EXPECT_TRUE(known);
    }
  }
  EXPECT_GT(sound, 0);
}

}  // namespace
