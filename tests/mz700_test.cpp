// The emulated MZ-700 itself (tests/support/mz700.h), with our probe routines
// (tests/z80/machine_probe.asm): the tape level at the T-state of the read, the tape's speed, the
// motor, the video RAM's wait states, the ROM.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generated/machine_probe_image.h"
#include "generated/tape_reader_image.h"
#include "tests/support/machine_read.h"

namespace {

constexpr uint16_t kMonitor = 0x0000;
constexpr uint16_t kInVideoRam = kMz700VideoRam - 0xC000;  // from the probes' C000H to D000H

Mz700Ptr MachineWithProbes(double clockHz) {
  Mz700Ptr m = MakeMz700(clockHz);
  PokeMz700(m.get(), 0xC000,
            std::string(reinterpret_cast<const char*>(kMachineProbeAtC000), sizeof kMachineProbeAtC000));
  PokeMz700(m.get(), 0xD000,
            std::string(reinterpret_cast<const char*>(kMachineProbeAtD000), sizeof kMachineProbeAtD000));
  return m;
}

// Calls a probe; the run ends when it returns to the monitor address.
Mz700Run Call(Mz700* m, uint16_t routine, uint64_t budget = 100000000) {
  StartMz700(m, routine, 0xB000, kMonitor);
  return RunMz700(m, {}, budget);
}

// A recording low for `lowSamples`, then high.
Samples Step(size_t lowSamples, size_t total) {
  Samples s(total, 0.5f);
  for (size_t i = 0; i < lowSamples; ++i) s[i] = -0.5f;
  return s;
}

TEST(Mz700, ReadsTheLevelAtTheTStateOfTheRead) {
  const uint32_t rate = 44100;
  // The signal crosses +h (a tenth of 0.5) 0.55 of the way from sample 440 to 441.
  const double edgeSecond = 440.55 / rate;
  for (double clock : {kMz700ClockJapan, kMz700ClockEurope}) {
    for (double speed : {0.7, 1.0, 1.3}) {
      SCOPED_TRACE(testing::Message() << clock << " Hz, speed " << speed);
      Mz700Ptr m = MachineWithProbes(clock);
      Mz700Tape tape;
      tape.speed = speed;
      tape.motorOn = true;
      InsertTape(m.get(), Step(441, 4410), rate, tape);
      ASSERT_EQ(Call(m.get(), kMachineProbeWaitEdge).stop, Mz700Stop::kAtMonitor);
      double polls = GetMz700Registers(m.get()).de;
      EXPECT_NEAR(polls * 36, edgeSecond / speed * clock, 36 + 40);
    }
  }
}

TEST(Mz700, MovesTheTapeOnlyWhileTheMotorRuns) {
  Mz700Ptr m = MachineWithProbes(kMz700ClockJapan);
  InsertTape(m.get(), Step(441, 4410), 44100, Mz700Tape());
  EXPECT_FALSE(Mz700MotorOn(m.get()));
  // A whole second with the motor off: the level stays.
  EXPECT_EQ(Call(m.get(), kMachineProbeWaitEdge, 3579545).stop, Mz700Stop::kBudgetEnded);
  EXPECT_EQ(Mz700TapeSecond(m.get()), 0.0);
  ASSERT_EQ(Call(m.get(), kMachineProbeToggleMotor).stop, Mz700Stop::kAtMonitor);
  EXPECT_TRUE(Mz700MotorOn(m.get()));
  ASSERT_EQ(Call(m.get(), kMachineProbeWaitEdge).stop, Mz700Stop::kAtMonitor);
  EXPECT_NEAR(GetMz700Registers(m.get()).de * 36.0, 440.55 / 44100 * 3579545, 200);
  ASSERT_EQ(Call(m.get(), kMachineProbeToggleMotor).stop, Mz700Stop::kAtMonitor);
  EXPECT_FALSE(Mz700MotorOn(m.get()));
  EXPECT_EQ(GetMz700Counters(m.get()).motorToggles, 2u);
}

// The same delay loop in main RAM takes its T-states; in the video RAM far more, since every
// fetch that falls where the picture is drawn waits.
TEST(Mz700, HoldsTheCpuInTheVideoRamWhileThePictureIsDrawn) {
  Mz700Ptr m = MachineWithProbes(kMz700ClockJapan);
  Mz700Run inRam = Call(m.get(), kMachineProbeDelay);
  EXPECT_EQ(inRam.tstates, 2602u + 10u);
  EXPECT_EQ(GetMz700Counters(m.get()).videoWaitStates, 0u);
  Mz700Run inVideoRam = Call(m.get(), kMachineProbeDelay + kInVideoRam);
  EXPECT_GT(inVideoRam.tstates, 2 * inRam.tstates);
  Mz700Counters counters = GetMz700Counters(m.get());
  EXPECT_EQ(counters.videoWaitStates, inVideoRam.tstates - inRam.tstates);
  EXPECT_EQ(counters.videoFetches, 1u + 200u + 1u);  // opcodes: LD B,n, 200 DJNZ, RET
}

// A reader whose timing runs from the video RAM misses its read point: the tests' tape reader
// loads a clean recording from 0100H, and nothing from D000H.
TEST(Mz700, CatchesTimingLoopsInTheVideoRam) {
  const uint32_t rate = 44100;
  TapeTestFile file = MakeTapeTestFile("VRAM", 1, 32, 4);
  Samples s = EncodeFiles({file}, rate, kFastForm);
  EXPECT_TRUE(ReadLikeMonitor(s, rate).loaded);
  Mz700Ptr m = MakeMz700(kMz700ClockJapan);
  PokeMz700(m.get(), 0xD000,
            std::string(reinterpret_cast<const char*>(kTapeReaderAtD000), sizeof kTapeReaderAtD000));
  InsertTape(m.get(), s, rate, Mz700Tape());
  const uint16_t offset = 0xD000 - 0x0100;
  StartMz700(m.get(), kTapeReaderStart + offset, kMz700HeaderBuffer, kMonitor);
  Mz700Run run = RunMz700(m.get(), {static_cast<uint16_t>(kTapeReaderDone + offset)},
                          static_cast<uint64_t>((s.size() / rate + 1.0) * kMz700ClockJapan));
  EXPECT_TRUE(run.stop == Mz700Stop::kBudgetEnded || GetMz700Registers(m.get()).af >> 8 != 0);
  EXPECT_GT(GetMz700Counters(m.get()).videoWaitStates, 0u);
}

TEST(Mz700, KeepsTheRomAsItIs) {
  Mz700Ptr m = MachineWithProbes(kMz700ClockJapan);
  PokeMz700(m.get(), 0x0100, "\x12");
  ASSERT_EQ(Call(m.get(), kMachineProbeWriteRom).stop, Mz700Stop::kAtMonitor);
  EXPECT_EQ(PeekMz700(m.get(), 0x0100, 1), "\x12");
  EXPECT_EQ(GetMz700Counters(m.get()).romWrites, 1u);
}

}  // namespace
