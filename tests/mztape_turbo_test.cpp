// mztape encode --turbo end to end: the built program (under `make test-windows` mztape.exe
// through wine) records MZF files in a fresh directory. Its WAV file must be byte for byte the
// recording the cassette library makes, written as a sound card stores samples, so that the
// Windows program is seen to write the same bytes as the Linux one. Played into the emulated
// MZ-700 it must load as on a real machine: the reader that does what the monitor's `L` does
// loads the loader's file, the machine starts it at the exec address of the header it read, and
// the loader loads the program and starts it; after damage in the program's body it goes back to
// the monitor instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cassette/encoder.h"
#include "cassette/turbo.h"
#include "tests/support/machine_read.h"
#include "tests/support/media.h"
#include "tests/support/process.h"
#include "tests/support/wav.h"

namespace {

constexpr uint16_t kStackTop = 0x10F0;  // the monitor's stack lies below the header buffer

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

uint16_t Get16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// A machine-code program of `size` seeded bytes at `load`, started a third of the way in.
std::string Program(const std::string& name, uint16_t load, size_t size, uint32_t seed) {
  return Mzf(1, name, MakeTapeTestFile(name, 1, size, seed).body, load,
             static_cast<int>(load + size / 3));
}

std::string HeaderOf(const std::string& mzf) { return mzf.substr(0, kTapeHeaderSize); }
std::string BodyOf(const std::string& mzf) {
  return mzf.substr(kTapeHeaderSize, Get16At(mzf, 0x12));
}
uint16_t LoadOf(const std::string& mzf) { return Get16At(mzf, 0x14); }
uint16_t ExecOf(const std::string& mzf) { return Get16At(mzf, 0x16); }

// What mztape must write, made by the cassette library: half a second of silence, the files one
// second apart, each its loader and its turbo part, half a second after the last; stored in
// 8 or 16 bits by the tests' own WAV writer.
struct Expected {
  std::string wav;
  std::vector<TurboFileLayout> files;
  uint64_t samples = 0;
};

Expected ExpectedRecording(const std::vector<std::string>& mzfs, uint32_t rate, int bits,
                           bool invert, int factor) {
  Samples samples;
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, invert, AppendSamples, &samples);
  Expected expected;
  EncodeSilence(&encoder, 500000);
  for (size_t i = 0; i < mzfs.size(); ++i) {
    if (i > 0) EncodeSilence(&encoder, 1000000);
    TurboFileLayout layout;
    const std::string body = BodyOf(mzfs[i]);
    EXPECT_EQ(EncodeTurboFile(&encoder, Data(mzfs[i]), Data(body),
                              static_cast<uint16_t>(body.size()), factor, &layout),
              nullptr);
    expected.files.push_back(layout);
  }
  EncodeSilence(&encoder, 500000);
  FinishTapeEncoder(&encoder);
  expected.samples = samples.size();
  expected.wav = WavOfFrames(samples, rate, 1, bits);
  return expected;
}

// A sample's time as mztape prints it: m:ss.s, to the nearest tenth.
std::string Clock(uint64_t sample, uint32_t rate) {
  uint64_t tenths = (sample * 10 + rate / 2) / rate;
  char text[32];
  (void)std::snprintf(text, sizeof text, "%u:%02u.%u", static_cast<unsigned>(tenths / 600),
                      static_cast<unsigned>(tenths % 600 / 10), static_cast<unsigned>(tenths % 10));
  return text;
}

// The line encode prints for a file in the turbo form.
std::string TurboLine(const std::string& mzf, const TurboFileLayout& at, uint32_t rate,
                      const std::string& file, int factor) {
  std::string name = mzf.substr(1, 17);
  name = name.substr(0, name.find('\r'));
  char line[256];
  (void)std::snprintf(line, sizeof line, "%8s  OBJ  %-19s %5u  %04X %04X  %s  turbo %d from %s, loader at %04X\n",
                      Clock(at.loaderMark, rate).c_str(), ("\"" + name + "\"").c_str(),
                      static_cast<unsigned>(BodyOf(mzf).size()), LoadOf(mzf), ExecOf(mzf),
                      file.c_str(), factor, Clock(at.turboStart, rate).c_str(), at.loaderOrigin);
  return line;
}

// Where two long strings first differ, "" when they are the same (a recording's bytes are too
// many to print).
std::string FirstDifference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "the bytes differ from offset " + std::to_string(at) + " (" + std::to_string(got.size()) +
         " bytes written, " + std::to_string(expected.size()) + " expected)";
}

// The recording as a user plays it into the machine: the tape started at `setup.startSecond`,
// the reader doing what `L` does loads the loader's file; the machine then starts it at the exec
// address of the header it read, with the monitor's stack, and runs until the program's exec
// address, the monitor, or the recording's end and 5 s more.
struct Played {
  MachineRead read;
  Mz700Run run;
};

Played PlayIntoMachine(Mz700* machine, const Samples& levels, uint32_t rate,
                       const MachineSetup& setup, uint16_t exec) {
  Played played;
  played.read = ReadLikeMonitor(levels, rate, setup, machine);
  played.run = {Mz700Stop::kBudgetEnded, 0, 0};
  if (!played.read.loaded) return played;
  StartMz700(machine, Get16At(played.read.header, 0x16), kStackTop, kTurboMonitorAddress);
  const double left = static_cast<double>(levels.size()) / rate - Mz700TapeSecond(machine);
  played.run =
      RunMz700(machine, {exec}, static_cast<uint64_t>((left / setup.speed + 5) * setup.clockHz));
  return played;
}

Samples LevelsOf(const std::string& wavBytes) { return WavLevels(ParseWav(wavBytes)); }

std::vector<std::string> EncodeArgs(int factor, uint32_t rate, int bits, bool invert) {
  std::vector<std::string> args = {"encode", "--turbo", std::to_string(factor), "-r",
                                   std::to_string(rate), "--bits", std::to_string(bits)};
  if (invert) args.push_back("--invert");
  return args;
}

struct Case {
  const char* name;
  int factor;
  uint32_t rate;
  int bits;
  bool invert;
  bool high;  // the program ends at CFFFH (the loader lies at 1200H), else it loads at 1200H
  double clockHz;
  double speed;
};

std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each factor at each rate and sample size, either polarity, and the program at either end of
// the RAM; the machine at either clock, the tape a little slow or fast.
const Case kCases[] = {
    {"Three44k16", 3, 44100, 16, false, false, kMz700ClockJapan, 1.00},
    {"Three22k8", 3, 22050, 8, false, true, kMz700ClockEurope, 0.95},
    {"Three48k8Inverted", 3, 48000, 8, true, false, kMz700ClockJapan, 1.05},
    {"Two48k16", 2, 48000, 16, false, true, kMz700ClockJapan, 0.95},
    {"Two22k16Inverted", 2, 22050, 16, true, false, kMz700ClockEurope, 1.05},
    {"Two44k8Inverted", 2, 44100, 8, true, true, kMz700ClockEurope, 1.00},
};

class MztapeTurboLoads : public testing::TestWithParam<Case> {};

TEST_P(MztapeTurboLoads, OnTheMachineWhatTheLibraryRecords) {
  const Case& c = GetParam();
  const size_t size = 1000;  // three whole blocks and a short one
  const std::string mzf =
      Program("TURBO GAME", c.high ? static_cast<uint16_t>(kTurboRamEnd - size) : 0x1200, size, 7);
  TempDir dir;
  dir.Write("game.mzf", mzf);
  std::vector<std::string> args = EncodeArgs(c.factor, c.rate, c.bits, c.invert);
  args.insert(args.end(), {"-o", "game.wav", "game.mzf"});
  RunResult r = RunProgram(MztapeExe(), args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const Expected expected = ExpectedRecording({mzf}, c.rate, c.bits, c.invert, c.factor);
  EXPECT_EQ(r.out, TurboLine(mzf, expected.files[0], c.rate, "game.mzf", c.factor) + "game.wav: " +
                       std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) +
                       "-bit, 1 channel, " + Clock(expected.samples, c.rate) + "; turbo " +
                       std::to_string(c.factor) + " form, polarity " +
                       (c.invert ? "inverted" : "normal") + "\n");
  EXPECT_EQ(dir.Files().size(), 2u);
  const std::string wav = dir.Read("game.wav");
  EXPECT_EQ(FirstDifference(wav, expected.wav), "");
  EXPECT_EQ(expected.files[0].loaderOrigin, c.high ? kTurboRamStart : 0xCE00);

  MachineSetup setup;
  setup.clockHz = c.clockHz;
  setup.speed = c.speed;
  Mz700Ptr machine = MakeMz700(c.clockHz);
  Played played = PlayIntoMachine(machine.get(), LevelsOf(wav), c.rate, setup, ExecOf(mzf));
  ASSERT_TRUE(played.read.loaded) << "the reader stopped with status " << played.read.status;
  EXPECT_EQ(Get16At(played.read.header, 0x14), expected.files[0].loaderOrigin);
  ASSERT_EQ(played.run.stop, Mz700Stop::kAtAddress) << "stopped at " << played.run.pc;
  EXPECT_EQ(PeekMz700(machine.get(), LoadOf(mzf), size), BodyOf(mzf));
  EXPECT_EQ(PeekMz700(machine.get(), kMz700HeaderBuffer, kTapeHeaderSize), HeaderOf(mzf));
  EXPECT_FALSE(Mz700MotorOn(machine.get()));
}

INSTANTIATE_TEST_SUITE_P(Cases, MztapeTurboLoads, testing::ValuesIn(kCases), CaseName);

// Damage in the program's body, in the recording mztape wrote: a dropout, or a stretch played
// with its polarity reversed (pulses of the wrong length, no gap), in the first body block or in
// the last. The monitor loads the loader, which must find the damage and go back to the monitor:
// the program is never started.
TEST(MztapeTurbo, DamageInTheBodyReachesTheMonitorNeverTheProgram) {
  const uint32_t rate = 44100;
  const std::string mzf = Program("DAMAGED", 0x3000, 1000, 11);
  TempDir dir;
  dir.Write("game.mzf", mzf);
  for (int factor : {2, 3}) {
    std::vector<std::string> args = EncodeArgs(factor, rate, 16, false);
    args.push_back("game.mzf");
    RunResult r = RunProgram(MztapeExe(), args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Samples clean = LevelsOf(dir.Read("game.wav"));
    const TurboFileLayout at = ExpectedRecording({mzf}, rate, 16, false, factor).files[0];
    // The turbo part: the lead pilot (1.0 s) and the header block, then the body up to 0.5 s
    // before the recording's end.
    const double bodyFrom = static_cast<double>(at.turboStart) / rate + 1.6;
    const double bodyTo = static_cast<double>(clean.size()) / rate - 0.5;
    for (double second : {bodyFrom + 0.1, bodyTo - 0.25}) {
      for (bool dropout : {true, false}) {
        SCOPED_TRACE(testing::Message() << "turbo " << factor << ", " << second << " s, "
                                        << (dropout ? "dropout" : "reversed"));
        Samples s = clean;
        size_t from = static_cast<size_t>(second * rate);
        for (size_t n = from; n < from + rate / 200; ++n) s[n] = dropout ? 0.0f : -s[n - 3];
        Mz700Ptr machine = MakeMz700(kMz700ClockJapan);
        Played played = PlayIntoMachine(machine.get(), s, rate, MachineSetup(), ExecOf(mzf));
        ASSERT_TRUE(played.read.loaded);
        EXPECT_EQ(played.run.stop, Mz700Stop::kAtMonitor) << "stopped at " << played.run.pc;
        EXPECT_FALSE(Mz700MotorOn(machine.get()));
      }
    }
  }
}

// An MZT tape: every file behind a loader of its own. The machine loads the first and starts it;
// `L` typed again with the tape going on from where it stopped loads the second.
TEST(MztapeTurbo, EveryFileOfATapeBehindItsOwnLoader) {
  const std::string low = Program("LOW", 0x1200, 300, 1);
  const std::string high = Program("HIGH", 0xCD00, 0x300, 2);
  TempDir dir;
  dir.Write("two.mzt", low + high);
  RunResult r = RunProgram(MztapeExe(), {"encode", "--turbo", "3", "two.mzt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "  0:04.5  OBJ  \"LOW\"                 300  1200 1264  two.mzt  turbo 3 from 0:11.1, loader at CE00\n"
            "  0:18.2  OBJ  \"HIGH\"                768  CD00 CE00  two.mzt  turbo 3 from 0:24.7, loader at 1200\n"
            "two.wav: 44100 Hz, 16-bit, 1 channel, 0:28.5; turbo 3 form, polarity normal\n");
  const Expected expected = ExpectedRecording({low, high}, 44100, 16, false, 3);
  EXPECT_EQ(r.out, TurboLine(low, expected.files[0], 44100, "two.mzt", 3) +
                       TurboLine(high, expected.files[1], 44100, "two.mzt", 3) +
                       "two.wav: 44100 Hz, 16-bit, 1 channel, " + Clock(expected.samples, 44100) +
                       "; turbo 3 form, polarity normal\n");
  const std::string wav = dir.Read("two.wav");
  EXPECT_EQ(FirstDifference(wav, expected.wav), "");

  const Samples levels = LevelsOf(wav);
  Mz700Ptr machine = MakeMz700(kMz700ClockJapan);
  MachineSetup setup;
  for (const std::string& mzf : {low, high}) {
    std::string name = mzf.substr(1, 17);
    SCOPED_TRACE(name.substr(0, name.find('\r')));
    Played played = PlayIntoMachine(machine.get(), levels, 44100, setup, ExecOf(mzf));
    ASSERT_TRUE(played.read.loaded);
    ASSERT_EQ(played.run.stop, Mz700Stop::kAtAddress) << "stopped at " << played.run.pc;
    EXPECT_EQ(PeekMz700(machine.get(), LoadOf(mzf), BodyOf(mzf).size()), BodyOf(mzf));
    setup.startSecond = Mz700TapeSecond(machine.get());
  }
}

// What the loader cannot serve is refused, each file with the reason, and nothing is written: a
// BASIC program (a file of a tape too), a program below 1200H, one reaching into the video RAM,
// one that leaves no room for the loader.
TEST(MztapeTurbo, RefusesWhatTheLoaderCannotServeAndWritesNothing) {
  const uint16_t loader = TurboLoaderCodeSize();
  TempDir dir;
  dir.Write("good.mzf", Program("GOOD", 0x1200, 100, 1));
  dir.Write("basic.mzf", Mzf(5, "HELLO", "basic", 0x6BCF, 0));
  dir.Write("low.mzf", Program("LOW", 0x1000, 100, 2));
  dir.Write("video.mzf", Program("VIDEO", 0xC000, 0x1001, 3));
  const uint16_t top = static_cast<uint16_t>((kTurboRamEnd - loader) & 0xFF00);
  dir.Write("full.mzf", Program("FULL", static_cast<uint16_t>(kTurboRamStart + loader - 1),
                                top - kTurboRamStart - loader + 2, 4));
  dir.Write("tape.mzt", Program("FIRST", 0x1200, 10, 5) + Mzf(2, "SECOND", "10 PRINT", 0x4806, 0));
  dir.Write("old.wav", "an older recording");
  const auto before = dir.Files();
  RunResult r = RunProgram(MztapeExe(),
                           {"encode", "--turbo", "2", "-o", "old.wav", "good.mzf", "basic.mzf",
                            "low.mzf", "video.mzf", "full.mzf", "tape.mzt"},
                           dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "mztape: basic.mzf: \"HELLO\" cannot be recorded in the turbo form: not a machine-code program\n"
            "mztape: low.mzf: \"LOW\" cannot be recorded in the turbo form: loads below 1200H, into the monitor's work area\n"
            "mztape: video.mzf: \"VIDEO\" cannot be recorded in the turbo form: reaches beyond CFFFH, into the video RAM\n"
            "mztape: full.mzf: \"FULL\" cannot be recorded in the turbo form: leaves no room for the turbo loader between 1200H and CFFFH\n"
            "mztape: tape.mzt: \"SECOND\" cannot be recorded in the turbo form: not a machine-code program\n");
  EXPECT_EQ(dir.Files(), before);
}

}  // namespace
