// mztape's turbo form on the emulated MZ-700: the loader placed as the monitor's `L` leaves it
// (its header at 10F0H, its bytes at its load address) and started at its exec address, the tape
// from where the loader's body ends. It must reach the program's exec address with the program in
// place byte for byte and nothing else touched but its own bytes, a few bytes of stack, the
// header at 10F0H and the screen; after damage it must go back to the monitor instead.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cassette/encoder.h"
#include "cassette/turbo.h"
#include "formats/bytes.h"
#include "tests/support/machine_read.h"

namespace {

constexpr uint16_t kMonitor = 0x0000;   // where the loader goes after an error, in the tests
constexpr uint16_t kStackTop = 0x10F0;  // the monitor's stack lies below the header buffer
constexpr size_t kStackUse = 24;        // bytes below it that the loader may use
constexpr uint32_t kBodySize = 700;     // two whole blocks and a short one

struct Program {
  std::string header;
  std::string body;
  uint16_t load;
  uint16_t exec;
};

Program MakeProgram(uint16_t load, uint32_t size, uint32_t seed) {
  TapeTestFile file = MakeTapeTestFile("TURBO TEST 1", 1, size, seed);
  Program p{file.header, file.body, load, static_cast<uint16_t>(load + size / 3)};
  Put16(reinterpret_cast<uint8_t*>(p.header.data()) + 0x14, p.load);
  Put16(reinterpret_cast<uint8_t*>(p.header.data()) + 0x16, p.exec);
  return p;
}

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The recording as EncodeTurboFile makes it (with kMonitor as the loader's way back), and where
// its turbo part begins.
struct TurboRecording {
  Samples samples;
  double turboSecond;
  TurboLoader loader;
};

TurboRecording RecordTurbo(const Program& p, uint32_t rate, int factor, bool invert) {
  TurboRecording r;
  EXPECT_EQ(MakeTurboLoader(Data(p.header), kMonitor, &r.loader), nullptr);
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, invert, AppendSamples, &r.samples);
  EncodeSilence(&encoder, 500000);
  EncodeTapeFile(&encoder, kTurboLoaderForm, r.loader.header, r.loader.body, r.loader.size);
  r.turboSecond = static_cast<double>(encoder.samplesDone) / rate;
  EncodeTurboPart(&encoder, Data(p.header), Data(p.body), static_cast<uint16_t>(p.body.size()),
                  factor);
  EncodeSilence(&encoder, 500000);
  FinishTapeEncoder(&encoder);
  return r;
}

struct Outcome {
  Mz700Ptr machine;
  Mz700Run run;
  std::string memoryBefore;  // the whole 64 KiB as placed
};

struct Play {
  double clockHz = kMz700ClockJapan;
  double speed = 1.0;
  bool motorOn = false;  // the monitor left the motor running
};

// The machine as the monitor leaves it after `L` has read the loader: memory full of other bytes,
// the loader's header at 10F0H and its bytes in place; then the tape from the turbo part on,
// until the program's exec address, the monitor, or the recording's end and 5 s more.
Outcome RunLoader(const TurboRecording& r, const Program& p, uint32_t rate, const Play& play) {
  Outcome o;
  o.machine = MakeMz700(play.clockHz);
  Mz700* m = o.machine.get();
  std::mt19937 random(99);
  std::string fill(0x10000, '\0');
  for (char& c : fill) c = static_cast<char>(random() & 0xFF);
  PokeMz700(m, 0, fill);
  PokeMz700(m, kMz700HeaderBuffer,
            std::string(reinterpret_cast<const char*>(r.loader.header), kTapeHeaderSize));
  PokeMz700(m, r.loader.origin,
            std::string(reinterpret_cast<const char*>(r.loader.body), r.loader.size));
  o.memoryBefore = PeekMz700(m, 0, 0x10000);
  Mz700Tape tape;
  tape.speed = play.speed;
  tape.startSecond = r.turboSecond;
  tape.motorOn = play.motorOn;
  InsertTape(m, r.samples, rate, tape);
  StartMz700(m, r.loader.origin, kStackTop, kMonitor);
  double seconds = (static_cast<double>(r.samples.size()) / rate - r.turboSecond) / play.speed + 5;
  o.run = RunMz700(m, {p.exec}, static_cast<uint64_t>(seconds * play.clockHz));
  return o;
}

// Every byte outside the program, the header buffer, the loader, the stack it may use and the
// video RAM as it was placed; the addresses that changed, else empty.
std::string Touched(const Outcome& o, const Program& p, const TurboLoader& loader) {
  std::string now = PeekMz700(o.machine.get(), 0, 0x10000);
  std::string touched;
  for (uint32_t a = 0; a < 0x10000; ++a) {
    bool free = (a >= p.load && a < p.load + p.body.size()) ||
                (a >= kMz700HeaderBuffer && a < kMz700HeaderBuffer + kTapeHeaderSize) ||
                (a >= loader.origin && a < loader.origin + loader.size) ||
                (a >= kStackTop - kStackUse && a < kStackTop) ||
                (a >= kMz700VideoRam && a < kMz700VideoRamEnd);
    if (!free && now[a] != o.memoryBefore[a] && touched.size() < 200) {
      touched += " " + std::to_string(a);
    }
  }
  return touched;
}

// The screen's characters in display codes: letters A to Z are 01H to 1AH, digits 20H to 29H.
std::string DisplayCodes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 1);
    else if (c >= '0' && c <= '9') out += static_cast<char>(c - '0' + 0x20);
    else out += '\0';
  }
  return out;
}

struct TurboCase {
  const char* name;
  int factor;
  double clockHz;
  double speed;
  uint32_t rate;
  int bits;
  bool invert;
  bool noisy;  // 20 dB signal-to-noise and a 6 kHz low-pass
  bool high;   // the program ends at CFFFH (the loader then lies at 1200H), else loads at 1200H
  bool motorOn = false;
};

std::string CaseName(const testing::TestParamInfo<TurboCase>& info) { return info.param.name; }
void PrintTo(const TurboCase& c, std::ostream* os) { *os << c.name; }

const TurboCase kTurboCases[] = {
    {"Three", 3, kMz700ClockJapan, 1.00, 44100, 16, false, false, false},
    {"ThreeSlow22k", 3, kMz700ClockJapan, 0.90, 22050, 8, false, false, true},
    {"ThreeFast48kInverted", 3, kMz700ClockJapan, 1.10, 48000, 16, true, false, false},
    {"ThreeEurope48kInverted", 3, kMz700ClockEurope, 1.00, 48000, 8, true, false, true},
    {"ThreeEuropeSlow", 3, kMz700ClockEurope, 0.90, 44100, 16, false, false, false},
    {"ThreeEuropeFast22k", 3, kMz700ClockEurope, 1.10, 22050, 16, false, false, true},
    {"ThreeEuropeFast22kInverted", 3, kMz700ClockEurope, 1.10, 22050, 8, true, false, false},
    {"ThreeNoisy", 3, kMz700ClockJapan, 1.00, 44100, 16, false, true, false},
    {"ThreeNoisy22kInverted", 3, kMz700ClockEurope, 1.10, 22050, 16, true, true, true},
    {"ThreeMotorRunning", 3, kMz700ClockJapan, 1.00, 44100, 16, false, false, true, true},
    {"Two", 2, kMz700ClockJapan, 1.00, 48000, 16, false, false, true},
    {"TwoSlow22k", 2, kMz700ClockJapan, 0.90, 22050, 16, true, false, false},
    {"TwoFast", 2, kMz700ClockJapan, 1.10, 44100, 8, false, false, true},
    {"TwoEurope22k", 2, kMz700ClockEurope, 1.00, 22050, 8, false, false, false},
    {"TwoEuropeSlow48kInverted", 2, kMz700ClockEurope, 0.90, 48000, 16, true, false, true},
    {"TwoEuropeFastInverted", 2, kMz700ClockEurope, 1.10, 44100, 16, true, false, false},
    {"TwoNoisySlow22k", 2, kMz700ClockJapan, 0.90, 22050, 8, false, true, true},
};

TurboRecording RecordCase(const TurboCase& c, const Program& p) {
  TurboRecording r = RecordTurbo(p, c.rate, c.factor, c.invert);
  if (c.noisy) {
    LowPass(&r.samples, c.rate, 6000);
    AddNoise(&r.samples, 20, 17);
  }
  Quantise(&r.samples, c.bits);
  return r;
}

Program CaseProgram(const TurboCase& c) {
  return MakeProgram(c.high ? static_cast<uint16_t>(kTurboRamEnd - kBodySize) : 0x1200, kBodySize,
                     23);
}

class TurboLoads : public testing::TestWithParam<TurboCase> {};

TEST_P(TurboLoads, TheProgramAndStartsIt) {
  const TurboCase& c = GetParam();
  const Program p = CaseProgram(c);
  const TurboRecording r = RecordCase(c, p);
  Play play;
  play.clockHz = c.clockHz;
  play.speed = c.speed;
  play.motorOn = c.motorOn;
  Outcome o = RunLoader(r, p, c.rate, play);
  Mz700* m = o.machine.get();
  ASSERT_EQ(o.run.stop, Mz700Stop::kAtAddress) << "stopped at " << o.run.pc;
  EXPECT_EQ(PeekMz700(m, p.load, p.body.size()), p.body);
  EXPECT_EQ(PeekMz700(m, kMz700HeaderBuffer, kTapeHeaderSize), p.header);
  EXPECT_EQ(Touched(o, p, r.loader), "");
  EXPECT_EQ(GetMz700Registers(m).sp, kStackTop - 2) << "the program starts on the monitor's stack";
  EXPECT_FALSE(Mz700MotorOn(m));
  Mz700Counters counters = GetMz700Counters(m);
  EXPECT_EQ(counters.videoFetches, 0u);
  EXPECT_EQ(counters.romWrites, 0u);
  EXPECT_EQ(PeekMz700(m, kMz700VideoRam + 10 * 40 + 2, 12), DisplayCodes("TURBO TEST 1"));
  std::string bar = PeekMz700(m, 0xD800 + 12 * 40, 40);
  EXPECT_EQ(bar, std::string(40, bar[0])) << "the bar is full";
  // What the loader loads, the decoder reads from the same recording at the same speed: the
  // program, behind the loader's file.
  DecodeResult decoded =
      DecodeSamples(c.speed == 1.0 ? r.samples : Warp(r.samples, c.rate, c.rate, c.speed), c.rate, 1);
  ASSERT_EQ(decoded.files.size(), 1u);
  EXPECT_TRUE(decoded.files[0].read.sound);
  EXPECT_EQ(decoded.files[0].read.form, kFileTurboOwn);
  EXPECT_EQ(decoded.files[0].header, p.header);
  EXPECT_EQ(decoded.files[0].body, p.body);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurboLoads, testing::ValuesIn(kTurboCases), CaseName);

// Damage in the header or the body: the loader shows its message and goes back to the monitor,
// never to the program.
TEST(TurboLoader, GoesBackToTheMonitorAfterDamage) {
  const uint32_t rate = 44100;
  const Program p = MakeProgram(0x1200, kBodySize, 31);
  const TurboRecording clean = RecordTurbo(p, rate, 3, false);
  const double lead = 1.0;  // the lead pilot; then the header (0.3 s), the body's blocks (0.6 s)
  struct Damage {
    const char* what;
    double at;       // seconds after the turbo part's start
    bool dropout;    // else a stretch of reversed polarity: pulses of the wrong length, no gap
  };
  const Damage damages[] = {
      {"header, dropout", lead + 0.1, true},
      {"first body block, reversed", lead + 0.6, false},
      {"last body block, dropout", lead + 1.9, true},
      {"last body block, reversed", lead + 1.9, false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    TurboRecording r = clean;
    size_t from = static_cast<size_t>((r.turboSecond + d.at) * rate);
    for (size_t n = from; n < from + rate / 200 && n < r.samples.size(); ++n) {
      r.samples[n] = d.dropout ? 0.0f : -r.samples[n - 3];
    }
    Outcome o = RunLoader(r, p, rate, Play());
    EXPECT_EQ(o.run.stop, Mz700Stop::kAtMonitor) << "stopped at " << o.run.pc;
    EXPECT_EQ(PeekMz700(o.machine.get(), kMz700VideoRam + 14 * 40 + 15, 10),
              DisplayCodes("LOAD ERROR"));
    EXPECT_FALSE(Mz700MotorOn(o.machine.get()));
    EXPECT_EQ(Touched(o, p, r.loader), "");
  }
}

// Where the loader lies: just below the video RAM when the program leaves room there, else at
// 1200H; a program that leaves room at neither end, that is no machine code, or that lies outside
// 1200H-CFFFH is refused with the reason, and nothing is recorded.
TEST(TurboLoader, LiesWhereTheProgramLeavesRoom) {
  const uint16_t size = TurboLoaderCodeSize();
  const uint16_t top = static_cast<uint16_t>((0xD000 - size) & 0xFF00);
  struct Row {
    int attribute;
    uint16_t load;
    uint32_t length;
    uint16_t origin;     // 0 when refused
    const char* reason;  // the start of it
  };
  const Row rows[] = {
      {1, 0x1200, 700, top, nullptr},
      {1, 0x1200, 0, top, nullptr},
      {1, 0x1200, static_cast<uint32_t>(top - 0x1200), top, nullptr},
      {1, static_cast<uint16_t>(0x1200 + size), static_cast<uint32_t>(0xD000 - 0x1200 - size), 0x1200,
       nullptr},
      {1, static_cast<uint16_t>(0x1200 + size - 1), static_cast<uint32_t>(top - 0x1200 - size + 2), 0,
       "leaves no room"},
      {2, 0x1200, 700, 0, "not a machine-code program"},
      {5, 0x1200, 700, 0, "not a machine-code program"},
      {1, 0x1000, 700, 0, "loads below 1200H"},
      {1, 0xC000, 0x1001, 0, "reaches beyond CFFFH"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.load << " + " << row.length);
    Program p = MakeProgram(row.load, row.length, 3);
    p.header[0] = static_cast<char>(row.attribute);
    TurboLoader loader;
    const char* reason = MakeTurboLoader(Data(p.header), kMonitor, &loader);
    Samples s;
    TapeEncoder encoder;
    StartTapeEncoder(&encoder, 44100, false, AppendSamples, &s);
    const char* whole = EncodeTurboFile(&encoder, Data(p.header), Data(p.body),
                                        static_cast<uint16_t>(p.body.size()), 3);
    FinishTapeEncoder(&encoder);
    if (row.reason != nullptr) {
      ASSERT_NE(reason, nullptr);
      EXPECT_EQ(std::string(reason).find(row.reason), 0u) << reason;
      EXPECT_EQ(whole, reason);
      EXPECT_TRUE(s.empty());
      continue;
    }
    ASSERT_EQ(reason, nullptr);
    EXPECT_EQ(whole, nullptr);
    EXPECT_EQ(loader.origin, row.origin);
    EXPECT_EQ(loader.size, size);
    // Its header: machine code, the program's name, at its origin; its parameters: the program's
    // Size, load and exec address as in the program's header.
    const std::string header(reinterpret_cast<const char*>(loader.header), kTapeHeaderSize);
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header.substr(1, 17), p.header.substr(1, 17));
    EXPECT_EQ(Get16(loader.header + 0x12), size);
    EXPECT_EQ(Get16(loader.header + 0x14), row.origin);
    EXPECT_EQ(Get16(loader.header + 0x16), row.origin);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loader.body) + 2, 6), p.header.substr(0x12, 6));
  }
  Program p = MakeProgram(0x1200, 100, 3);
  Samples s;
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, 44100, false, AppendSamples, &s);
  for (int factor : {0, 1, 4}) {
    EXPECT_NE(EncodeTurboFile(&encoder, Data(p.header), Data(p.body), 100, factor), nullptr);
  }
  FinishTapeEncoder(&encoder);
  EXPECT_TRUE(s.empty());
}

// The whole way on one machine: the tests' reader, as the monitor's `L`, loads the loader's file
// from the recording EncodeTurboFile makes (its gaps are longer than the monitor's wait, with
// room at 10 % fast); then the loader, started at its exec address with the tape running on,
// loads the program and starts it.
TEST(TurboLoader, LoadsAfterTheMonitorLoadedIt) {
  const uint32_t rate = 44100;
  const Program p = MakeProgram(0x2000, 1000, 41);
  Samples s;
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, false, AppendSamples, &s);
  ASSERT_EQ(EncodeTurboFile(&encoder, Data(p.header), Data(p.body), 1000, 3), nullptr);
  EncodeSilence(&encoder, 500000);
  FinishTapeEncoder(&encoder);
  TurboLoader loader;
  ASSERT_EQ(MakeTurboLoader(Data(p.header), kTurboMonitorAddress, &loader), nullptr);
  for (double clock : {kMz700ClockJapan, kMz700ClockEurope}) {
    for (double speed : {0.9, 1.0, 1.1}) {
      SCOPED_TRACE(testing::Message() << clock << " Hz, speed " << speed);
      MachineSetup setup;
      setup.clockHz = clock;
      setup.speed = speed;
      Mz700Ptr m = MakeMz700(clock);
      MachineRead read = ReadLikeMonitor(s, rate, setup, m.get());
      ASSERT_TRUE(read.loaded);
      EXPECT_EQ(DecoderAgreesWithMachine(s, rate, speed, read), "");
      EXPECT_EQ(read.header, std::string(reinterpret_cast<const char*>(loader.header), kTapeHeaderSize));
      EXPECT_EQ(read.body, std::string(reinterpret_cast<const char*>(loader.body), loader.size));
      StartMz700(m.get(), loader.origin, kStackTop, kTurboMonitorAddress);
      Mz700Run run = RunMz700(m.get(), {p.exec}, static_cast<uint64_t>(10 * clock));
      ASSERT_EQ(run.stop, Mz700Stop::kAtAddress) << "stopped at " << run.pc;
      EXPECT_EQ(PeekMz700(m.get(), p.load, p.body.size()), p.body);
      EXPECT_EQ(PeekMz700(m.get(), kMz700HeaderBuffer, kTapeHeaderSize), p.header);
    }
  }
}

}  // namespace
