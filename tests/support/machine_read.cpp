/*
 * Runs the test tape reader on an emulated MZ-700 and compares what it loaded with what the
 * decoder reads from the same recording. ReadLikeMonitor places the reader's image at
 * kTapeReaderStart, inserts the recording, starts the machine at the reader and runs it until
 * kTapeReaderDone or a cycle budget runs out. It then takes the status from register A and the
 * header and body from the machine's memory. DecoderAgreesWithMachine decodes the samples at the
 * tape's speed and looks among the decoded files for one matching that MachineRead.
 */
#include "tests/support/machine_read.h"

#include "generated/tape_reader_image.h"

namespace {

constexpr uint16_t kMonitor = 0x0000;
constexpr uint64_t kSpareSeconds = 1;

// Little-endian word at `at`; the string must hold two bytes there.
uint16_t Get16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

}  // namespace

MachineRead ReadLikeMonitor(const Samples& samples, uint32_t rate, const MachineSetup& setup,
                            Mz700* given) {
  Mz700Ptr own;
  // A machine is made only when none is given; `own` keeps it alive until the return, while a
  // given one stays the caller's to run on.
  if (given == nullptr) own = MakeMz700(setup.clockHz);
  Mz700* machine = given != nullptr ? given : own.get();
  PokeMz700(machine, kTapeReaderStart,
            std::string(reinterpret_cast<const char*>(kTapeReaderAt0100), sizeof kTapeReaderAt0100));
  Mz700Tape tape;
  tape.speed = setup.speed;
  tape.startSecond = setup.startSecond;
  InsertTape(machine, samples, rate, tape);
  StartMz700(machine, kTapeReaderStart, kMz700HeaderBuffer, kMonitor);
  // The recording's length at the tape speed plus a spare second: 441000 samples at 44100 Hz and
  // speed 2 give 5 + 1 = 6 seconds, which is then turned into clockHz cycles.
  double seconds = static_cast<double>(samples.size()) / rate / setup.speed + kSpareSeconds;
  Mz700Run run = RunMz700(machine, {kTapeReaderDone},
                          static_cast<uint64_t>(seconds * setup.clockHz));
  MachineRead read;
  // A is read from AF's high byte only on a stop at kTapeReaderDone; a run that spent its budget
  // gives -1.
  read.status = run.stop == Mz700Stop::kAtAddress ? GetMz700Registers(machine).af >> 8 : -1;
  read.loaded = read.status == 0;
  read.header = PeekMz700(machine, kMz700HeaderBuffer, kTapeHeaderSize);
  // The MZF header's size word at 0x12 and load address at 0x14 pick the body, which is read even
  // when loading failed.
  read.body = PeekMz700(machine, Get16At(read.header, 0x14), Get16At(read.header, 0x12));
  read.tstates = run.tstates;
  read.tapeSecond = Mz700TapeSecond(machine);
  return read;
}

std::string DecoderAgreesWithMachine(const Samples& samples, uint32_t rate, double speed,
                                     const MachineRead& read) {
  if (!read.loaded) return "";
  // Other speeds warp the samples at the same rate first, so the decoder hears the tape as the
  // machine did.
  DecodeResult decoded = speed == 1.0 ? DecodeSamples(samples, rate, 1)
                                      : DecodeSamples(Warp(samples, rate, rate, speed), rate, 1);
  // A turbo tape's loader comes with its program, read sound, whether the program was read.
  for (const DecodedFile& file : decoded.files) {
    if (file.read.sound && file.header == read.header && file.body == read.body) return "";
    if (file.read.form != kFilePlain && file.loader == read.header + read.body) return "";
  }
  std::string name = read.header.substr(1, 17);
  // Cut at the first CR; with none, find gives npos and all 17 bytes stay.
  name = name.substr(0, name.find('\r'));
  std::string why = "the machine loaded \"" + name + "\" (" +
                    std::to_string(read.body.size()) + " bytes); the decoder found " +
                    std::to_string(decoded.files.size()) + " file(s):";
  for (const DecodedFile& file : decoded.files) {
    why += std::string(" ") + (file.read.sound ? "sound" : "failed") +
           (file.header == read.header ? " same header" : " other header") +
           (file.body == read.body ? " same body;" : " other body;");
  }
  return why;
}
