/*
 * Implements the emulated machine declared in the header. Each memory access of the z80ex core
 * passes through ReadMemory or WriteMemory, which add the video-RAM wait states, serve port C from
 * the squared tape signal and drop writes to the low 4 KiB. InsertTape turns the recording into a
 * list of edge positions once. The tape position is not advanced step by step: it is computed from
 * the current T-state and the T-state of the motor's last change. RunMz700 steps the CPU until a
 * stop address, the monitor address or the budget is reached; a run can end at the monitor only
 * after StartMz700.
 */
#include "tests/support/mz700.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kLineTStates = 228;
constexpr int kDrawnLines = 200;
constexpr int kDrawTStates = 160;
constexpr int kLinesJapan = 262;
constexpr int kLinesEurope = 312;
constexpr uint16_t kRomEnd = 0x1000;
constexpr uint16_t kIoStart = 0xE000;
constexpr uint16_t kIoEnd = 0xE010;
constexpr uint16_t kControl = 0xE003;
constexpr uint8_t kMotorSense = 0x10;
constexpr uint8_t kTapeLevel = 0x20;
constexpr uint8_t kMotorControl = 0x08;
// The comparator threshold h, as a share of the recording's largest absolute sample.
constexpr double kHysteresisShare = 0.1;

}  // namespace

struct Mz700 {
  Z80EX_CONTEXT* cpu = nullptr;
  double clockHz = kMz700ClockJapan;
  int frameLines = kLinesJapan;
  uint8_t memory[0x10000] = {};
  uint64_t tstates = 0;    // at the start of the step being run
  uint16_t monitor = 0;    // where a run ends as "back in the monitor"
  bool monitorSet = false;
  uint8_t portCOut = 0;    // bits 0-3
  // The tape: edge positions of the squared signal, in samples; its level before the first.
  std::vector<double> edges;
  bool firstLevel = false;
  uint32_t rate = 44100;
  double speed = 1.0;
  // Index of the first edge past the position LevelAt last looked at; it is kept between calls, so
  // a read close to the previous one moves it only a few steps.
  size_t cursor = 0;
  bool motorOn = false;
  double tapeAtMotorChange = 0.0;  // tape position in seconds when the motor last changed
  uint64_t motorChangeAt = 0;      // and the T-state at which it did
  Mz700Counters counters = {};
  bool stopHere[0x10000] = {};  // the stops of the run under way
};

namespace {

// The exact T-state of the access under way: the T-states of the finished steps plus those z80ex
// has run within the current one, so port reads and video waits fall on their own cycle.
uint64_t Now(const Mz700* m) {
  return m->tstates + static_cast<uint64_t>(z80ex_op_tstate(m->cpu));
}

// While the motor runs, the tape moves on at `speed` from where it stood at the last change; e.g.
// at 3579545 Hz and speed 1.0, 3579545 T-states after the change add one second. While it is
// stopped, the position stays fixed.
double TapeSecondAt(const Mz700* m, uint64_t t) {
  if (!m->motorOn) return m->tapeAtMotorChange;
  return m->tapeAtMotorChange +
         m->speed * static_cast<double>(t - m->motorChangeAt) / m->clockHz;
}

bool LevelAt(Mz700* m, uint64_t t) {
  // Moves the cursor forward or back until edges[cursor-1] <= x < edges[cursor], so that cursor is
  // the number of edges passed; an odd count flips the first level, e.g. firstLevel false with two
  // edges passed reads low.
  double x = TapeSecondAt(m, t) * m->rate;
  while (m->cursor < m->edges.size() && m->edges[m->cursor] <= x) ++m->cursor;
  while (m->cursor > 0 && m->edges[m->cursor - 1] > x) --m->cursor;
  return m->firstLevel != ((m->cursor & 1) != 0);
}

void SetMotor(Mz700* m, bool on, uint64_t t) {
  // The position reached under the old motor state is fixed before switching, so the next stretch
  // starts from there.
  m->tapeAtMotorChange = TapeSecondAt(m, t);
  m->motorChangeAt = t;
  m->motorOn = on;
  ++m->counters.motorToggles;
}

void WritePortC(Mz700* m, uint8_t value) {
  uint8_t before = m->portCOut;
  m->portCOut = value & 0x0F;
  // Only a 0-to-1 change of bit 3 toggles the motor; writing 1 while it is already 1, or clearing
  // it, leaves the motor as it is.
  if ((before & kMotorControl) == 0 && (m->portCOut & kMotorControl) != 0) {
    SetMotor(m, !m->motorOn, Now(m));
  }
}

// Holds the CPU while the picture is drawn (see the header).
void VideoWait(Mz700* m) {
  uint64_t t = Now(m);
  uint64_t line = (t / kLineTStates) % static_cast<uint64_t>(m->frameLines);
  int inLine = static_cast<int>(t % kLineTStates);
  if (line < kDrawnLines && inLine < kDrawTStates) {
    unsigned wait = static_cast<unsigned>(kDrawTStates - inLine);
    z80ex_w_states(m->cpu, wait);
    m->counters.videoWaitStates += wait;
  }
}

bool InVideoRam(Z80EX_WORD address) {
  return address >= kMz700VideoRam && address < kMz700VideoRamEnd;
}

Z80EX_BYTE ReadMemory(Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* context) {
  Mz700* m = static_cast<Mz700*>(context);
  if (InVideoRam(address)) {
    // m1 marks an opcode fetch; only fetches count as video fetches, but every access to video RAM
    // waits.
    if (m1 != 0) ++m->counters.videoFetches;
    VideoWait(m);
  }
  // In the I/O window only port C reads a value: the low nibble echoes the outputs, bit 4 the
  // motor and bit 5 the tape level at this T-state.
  if (address >= kIoStart && address < kIoEnd) {
    if (address != kMz700PortC) return 0xFF;
    ++m->counters.tapeReads;
    uint8_t value = m->portCOut;
    if (m->motorOn) value |= kMotorSense;
    if (LevelAt(m, Now(m))) value |= kTapeLevel;
    return value;
  }
  return m->memory[address];
}

void WriteMemory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* context) {
  Mz700* m = static_cast<Mz700*>(context);
  // ROM writes are counted and dropped before the video check, so they never wait.
  if (address < kRomEnd) {
    ++m->counters.romWrites;
    return;
  }
  if (InVideoRam(address)) VideoWait(m);
  if (address >= kIoStart && address < kIoEnd) {
    if (address == kMz700PortC) {
      WritePortC(m, value);
    } else if (address == kControl) {
      // With bit 7 set the byte is an 8255 mode word; otherwise it is a bit set/reset, with bits
      // 1-3 picking the port C bit and bit 0 setting or clearing it. E.g. 0x07 sets bit 3, a motor
      // edge if that bit was 0.
      if ((value & 0x80) != 0) {
        WritePortC(m, 0);  // a mode word clears the outputs
      } else {
        uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
        uint8_t out = (value & 1) != 0 ? (m->portCOut | bit) : (m->portCOut & ~bit);
        WritePortC(m, out);
      }
    }
    // Writes to the rest of the I/O window are ignored and never reach memory.
    return;
  }
  m->memory[address] = value;
}

// This model has no port I/O and no interrupts: IN reads 0xFF and OUT is dropped.
Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void WritePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE ReadInterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

}  // namespace

void Mz700Deleter::operator()(Mz700* machine) const {
  if (machine->cpu != nullptr) z80ex_destroy(machine->cpu);
  delete machine;
}

Mz700Ptr MakeMz700(double clockHz) {
  Mz700Ptr m(new Mz700);
  m->clockHz = clockHz;
  // Any clock other than the exact Europe constant gets the 262-line frame.
  m->frameLines = clockHz == kMz700ClockEurope ? kLinesEurope : kLinesJapan;
  // Every callback receives the machine as its context; that address stays fixed because the
  // machine lives on the heap, owned by the returned pointer.
  m->cpu = z80ex_create(ReadMemory, m.get(), WriteMemory, m.get(), ReadPort, m.get(), WritePort,
                        m.get(), ReadInterruptVector, m.get());
  z80ex_reset(m->cpu);
  return m;
}

void PokeMz700(Mz700* machine, uint16_t address, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Addresses wrap at 64 KiB; the bytes go straight into memory, past the ROM guard and the I/O
    // window, with no wait states.
    machine->memory[(address + i) & 0xFFFF] = static_cast<uint8_t>(bytes[i]);
  }
}

void FillMz700(Mz700* machine, uint16_t address, size_t length, uint8_t value) {
  for (size_t i = 0; i < length; ++i) machine->memory[(address + i) & 0xFFFF] = value;
}

std::string PeekMz700(const Mz700* machine, uint16_t address, size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char>(machine->memory[(address + i) & 0xFFFF]);
  }
  return out;
}

void InsertTape(Mz700* machine, const Samples& samples, uint32_t rate, const Mz700Tape& tape) {
  // A rise is recorded when, while low, the next sample is above +h; a fall when, while high, it
  // is below -h. Each edge lies at the fractional sample where the line between the two samples
  // crosses the threshold: a = 0.0, b = 0.4, h = 0.1 gives i + 0.25.
  float peak = 0;
  for (float x : samples) peak = std::max(peak, std::fabs(x));
  const double h = kHysteresisShare * peak;
  machine->edges.clear();
  // A silent recording (peak 0) starts low and yields no edges, because every rise test needs peak
  // > 0.
  bool high = !samples.empty() && samples[0] > h && peak > 0;
  machine->firstLevel = high;
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    double a = samples[i], b = samples[i + 1];
    if (!high && b > h && peak > 0) {
      machine->edges.push_back(static_cast<double>(i) + (h - a) / (b - a));
      high = true;
    } else if (high && b < -h) {
      machine->edges.push_back(static_cast<double>(i) + (a + h) / (a - b));
      high = false;
    }
  }
  machine->rate = rate;
  machine->speed = tape.speed;
  machine->cursor = 0;
  machine->motorOn = tape.motorOn;
  machine->tapeAtMotorChange = tape.startSecond;
  // The tape clock restarts from the current T-state at startSecond.
  machine->motorChangeAt = machine->tstates;
}

void StartMz700(Mz700* machine, uint16_t pc, uint16_t sp, uint16_t monitor) {
  // Pushes `monitor` as a RET pops it: low byte at the lower address, with SP pointing at it.
  sp = static_cast<uint16_t>(sp - 2);
  machine->memory[sp] = static_cast<uint8_t>(monitor & 0xFF);
  machine->memory[(sp + 1) & 0xFFFF] = static_cast<uint8_t>(monitor >> 8);
  z80ex_set_reg(machine->cpu, regSP, sp);
  z80ex_set_reg(machine->cpu, regPC, pc);
  machine->monitor = monitor;
  machine->monitorSet = true;
}

Mz700Run RunMz700(Mz700* machine, const std::vector<uint16_t>& stops, uint64_t budget) {
  const uint64_t start = machine->tstates;
  // Stops are marked in the table only for this run and cleared at its end, so each step needs one
  // lookup.
  for (uint16_t stop : stops) machine->stopHere[stop] = true;
  if (machine->monitorSet) machine->stopHere[machine->monitor] = true;
  uint16_t pc = z80ex_get_reg(machine->cpu, regPC);
  // The PC is tested before each step, so a run that starts on a stop returns at once with 0
  // T-states. The budget is tested between steps, so the last instruction can overshoot it.
  while (!machine->stopHere[pc] && machine->tstates - start < budget) {
    machine->tstates += static_cast<uint64_t>(z80ex_step(machine->cpu));
    pc = z80ex_get_reg(machine->cpu, regPC);
  }
  std::fill(std::begin(machine->stopHere), std::end(machine->stopHere), false);
  machine->counters.tstates = machine->tstates;
  Mz700Run run = {Mz700Stop::kBudgetEnded, pc, machine->tstates - start};
  // An address in `stops` wins when it is also the monitor; when neither matches, the budget ended
  // the run.
  if (std::find(stops.begin(), stops.end(), pc) != stops.end()) {
    run.stop = Mz700Stop::kAtAddress;
  } else if (machine->monitorSet && pc == machine->monitor) {
    run.stop = Mz700Stop::kAtMonitor;
  }
  return run;
}

Mz700Registers GetMz700Registers(const Mz700* machine) {
  Z80EX_CONTEXT* cpu = machine->cpu;
  return {z80ex_get_reg(cpu, regAF), z80ex_get_reg(cpu, regBC), z80ex_get_reg(cpu, regDE),
          z80ex_get_reg(cpu, regHL), z80ex_get_reg(cpu, regIX), z80ex_get_reg(cpu, regIY),
          z80ex_get_reg(cpu, regSP), z80ex_get_reg(cpu, regPC)};
}

Mz700Counters GetMz700Counters(const Mz700* machine) { return machine->counters; }
bool Mz700MotorOn(const Mz700* machine) { return machine->motorOn; }
// The position at the end of the last step.
double Mz700TapeSecond(const Mz700* machine) {
  return TapeSecondAt(machine, machine->tstates);
}
