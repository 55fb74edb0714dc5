// Turbo tapes: a loader in the machine's pulses, then the program it loads, faster. A stream that
// reads a loader whole holds it back and reads on:
// - behind mztape's own loader (turbo.h), the turbo part in that loader's pulses: a pilot, then
//   blocks of a sync, 8 pulses a byte and a check each; the program is its header block and body
//   blocks, and is sound only when every block passed its check and the header agrees with the
//   loader's parameters, as the loader itself demands;
// - behind a loader marked "[turbo]", the next file the stream reads, in the machine's pulses at
//   whatever speed its tape mark shows; its header agrees with the loader's copy of it, or is
//   taken from that copy when the header block failed.
// Either way the program comes out as one file with the loader attached; a loader whose program
// was not read comes out as a failed file.
#include <bit>
#include <cmath>
#include <cstring>

#include "cassette/tape_stream.h"
#include "cassette/turbo.h"
#include "formats/bytes.h"
#include "formats/mzf.h"
#include "generated/turbo_loader_image.h"

namespace {

constexpr uint32_t kPilotRun = 64;          // pilot pulses in a row before a sync is taken
constexpr double kPilotShare = 0.4;         // each this near their mean
constexpr double kSyncLeast = 3.0;          // a sync is 4 short pulses long: more than 3
constexpr double kSyncMost = 6.0;
constexpr double kPulseLeast = 0.5;         // a bit shorter than half a short pulse: none
constexpr double kLongLeast = 1.5;          // a bit longer than 1.5 short pulses is a 1
constexpr double kPulseFollow = 1.0 / 32.0;  // the short pulse's length followed bit by bit
constexpr uint64_t kProgramWithinSeconds = 10;  // a marked loader's program follows within this

// Which loader a file of this header and body is: ours (its parameters then give the program),
// one marked "[turbo]", or none (kFilePlain).
int LoaderKind(const uint8_t* header, const uint8_t* body, uint32_t length, TurboProgram* program) {
  if (ReadTurboLoader(header, body, length, program)) return kFileTurboOwn;
  if (IsMarkedTurboLoader(header, length)) return kFileTurboFast;
  return kFilePlain;
}

uint32_t TurboBlockLength(const TurboRead* t) {
  if (t->block == 0) return kTapeHeaderSize;
  uint32_t at = static_cast<uint32_t>(t->block - 1) * kTurboLoaderBlockLength;
  uint32_t left = t->size - at;
  return left < kTurboLoaderBlockLength ? left : kTurboLoaderBlockLength;
}

// A short pulse of the turbo part at the speed it was recorded for, factor 1, in frames.
double TurboUnitFrames(const TapeStream* s) {
  return Us(PulseNs(TurboPulsesAt(1).shortPulse)) * s->shortFrames / Us(PulseNs(s->form->shortPulse));
}

// The program's header as our loader knows it: machine code, the loader's name, the Size, load
// and exec address of its parameters (shown when the header block was not read).
void OwnProgramHeader(const TapeStream* s, uint8_t* header) {
  std::memset(header, 0, kTapeHeaderSize);
  std::memcpy(header, s->loader.header, 1 + kNameLength);
  Put16(header + kMzfSizeAt, s->turbo.size);
  Put16(header + kMzfLoadAt, s->turbo.load);
  Put16(header + kMzfExecAt, s->turbo.exec);
}

void AttachLoader(const TapeStream* s, TapeFileRead* file, int form) {
  file->form = form;
  file->startFrame = s->loader.startFrame;
  file->loaderFrame = s->loader.startFrame;
  std::memcpy(file->loaderHeader, s->loader.header, kTapeHeaderSize);
  file->loaderBody = s->loaderBody;
  file->loaderLength = s->loader.bodyLength;
  file->loaderPlace[0] = s->loader.headerPlace;
  file->loaderPlace[1] = s->loader.bodyPlace;
  file->stream = s->index;
}

void Deliver(TapeStream* s, TapeFileRead* file) {
  s->loaderHeld = false;
  ReportFile(s->decoder, s->index, file, file->sound ? 8.0 : 1.0);
}

// A block's place on the recording, for the report: from its sync (its pilot before it) to its
// last pulse.
void NoteTurboPlace(TapeBlockPlace* place, double pilot, double start, double end, bool pass,
                    uint32_t bytes) {
  place->gapFrame = static_cast<uint64_t>(pilot);
  place->markFrame = static_cast<uint64_t>(start);
  place->copies = 1;
  place->copyStart[0] = static_cast<uint64_t>(start);
  place->copyEnd[0] = static_cast<uint64_t>(end);
  place->copyPass[0] = pass;
  place->copyBytes[0] = bytes;
}

// The program behind our loader, as far as it was read; `cut`: the recording ended inside it.
void ReportTurboProgram(TapeStream* s, bool cut, uint64_t endFrame) {
  TurboRead* t = &s->turbo;
  TapeFileRead file{};
  AttachLoader(s, &file, kFileTurboOwn);
  file.programFound = t->block > 0 || t->inBlock;
  if (t->headerSound) {
    std::memcpy(file.header, t->header, kTapeHeaderSize);
  } else {
    OwnProgramHeader(s, file.header);
  }
  bool headerRead = t->block > 0;
  file.headerRead = t->headerSound ? TapeBlockRead{kBlockFirstCopy, 0}
                    : headerRead   ? TapeBlockRead{kBlockFailed, t->headerFail}
                                   : TapeBlockRead{cut ? kBlockCut : kBlockMissing, endFrame};
  bool bodyDone = t->block >= t->blocks;
  file.body = s->block.bytes[0];
  uint32_t length = 0;
  while (length < t->size && s->block.good[0][length] != 0) ++length;
  file.bodyLength = bodyDone ? t->size : length;
  if (bodyDone) {
    file.bodyRead = t->bodyFailed ? TapeBlockRead{kBlockFailed, t->bodyFail}
                                  : TapeBlockRead{kBlockFirstCopy, 0};
  } else if (cut) {
    file.bodyRead = TapeBlockRead{kBlockCut, endFrame};
  } else {
    bool some = t->bodyFailed || t->block > 1;
    file.bodyRead = TapeBlockRead{some ? kBlockFailed : kBlockMissing,
                                  t->bodyFailed ? t->bodyFail : endFrame};
  }
  file.sound = t->headerSound && bodyDone && !t->bodyFailed;
  file.speed = t->measuredFrames > 0 ? t->nominalFrames / t->measuredFrames
              : t->pulse > 0        ? TurboUnitFrames(s) / t->pulse
                                    : 0;
  if (t->blocks > 1 && t->block > 1) {
    NoteTurboPlace(&file.bodyPlace, t->bodyPilot, t->bodyStart, t->lastEnd, !t->bodyFailed,
                   length);
  }
  if (t->block > 0) {
    NoteTurboPlace(&file.headerPlace, t->partStart, t->headerStart, t->headerEnd, t->headerSound,
                   t->headerSound ? kTapeHeaderSize : 0);
  }
  Deliver(s, &file);
  s->state = kSeekMark;
  s->speedFound = false;
  SeekMarkAgain(s, 0);
}

// The block being read failed, first at `frame`.
void FailBlock(TurboRead* t, double frame) {
  if (t->block == 0) {
    if (t->headerFail == 0) t->headerFail = static_cast<uint64_t>(frame);
  } else if (!t->bodyFailed) {
    t->bodyFailed = true;
    t->bodyFail = static_cast<uint64_t>(frame);
  }
}

// A block's bits are all in: its check, its bytes taken, on to the next.
void EndTurboBlock(TapeStream* s, double end) {
  TurboRead* t = &s->turbo;
  uint32_t length = TurboBlockLength(t);
  uint8_t* data = t->block == 0 ? t->header
                                : s->block.bytes[0] + static_cast<size_t>(t->block - 1) * kTurboLoaderBlockLength;
  uint8_t check[2];
  TurboBlockCheck(static_cast<uint8_t>(t->block & 0xFF), data, length, check);
  bool pass = !t->blockFaulted && check[0] == t->check[0] && check[1] == t->check[1];
  if (pass) {
    // The speed over the blocks read whole: the pulses' nominal length against their time.
    double shorts = 8.0 * (length + kTapeCheckSize);
    for (uint32_t i = 0; i < length; ++i) shorts += std::popcount(data[i]);
    shorts += std::popcount(t->check[0]) + std::popcount(t->check[1]);
    t->nominalFrames += shorts * TurboUnitFrames(s);
    t->measuredFrames += end - t->bitsStart;
  }
  if (t->block == 0) {
    // The header must be the one the loader expects: its Size, load and exec address.
    pass = pass && Get16(t->header + kMzfSizeAt) == t->size &&
           Get16(t->header + kMzfLoadAt) == t->load && Get16(t->header + kMzfExecAt) == t->exec;
    t->headerSound = pass;
    t->headerStart = t->blockStart;
    t->headerEnd = end;
  } else {
    if (t->block == 1) {
      t->bodyStart = t->blockStart;
      t->bodyPilot = t->pilotStart;
    }
    if (pass) std::memset(s->block.good[0] + (data - s->block.bytes[0]), 1, length);
  }
  if (!pass) FailBlock(t, t->blockStart);
  t->lastEnd = end;
  t->inBlock = false;
  t->pilot.count = 0;
  ++t->block;
  if (t->block >= t->blocks) ReportTurboProgram(s, false, static_cast<uint64_t>(end));
}

// One bit of a block: a short pulse a 0, a long one a 1; bytes most significant bit first,
// then the two check bytes.
void TurboBit(TapeStream* s, double start, double period) {
  TurboRead* t = &s->turbo;
  if (t->bits == 0) t->bitsStart = start;
  int bit = period > kLongLeast * t->pulse ? 1 : 0;
  if (period < kPulseLeast * t->pulse || period > kSyncLeast * t->pulse) {
    if (!t->blockFaulted) FailBlock(t, start);
    t->blockFaulted = true;
  } else {
    double one = period / (bit != 0 ? 2.0 : 1.0);
    t->pulse += (one - t->pulse) * kPulseFollow;
  }
  t->value = static_cast<uint8_t>(t->value << 1 | bit);
  ++t->bits;
  if (t->bits % 8 != 0) return;
  uint32_t length = TurboBlockLength(t);
  uint32_t at = t->bits / 8 - 1;
  if (at >= length) {
    t->check[at - length] = t->value;
  } else if (t->block == 0) {
    t->header[at] = t->value;
  } else {
    s->block.bytes[0][static_cast<size_t>(t->block - 1) * kTurboLoaderBlockLength + at] = t->value;
  }
  if (at + 1 == length + 2) EndTurboBlock(s, start + period);
}

}  // namespace

void StartTurboPart(TapeStream* s, const TurboProgram& program) {
  s->state = kTurboPart;
  s->turbo = TurboRead{};
  TurboRead* t = &s->turbo;
  t->size = program.size;
  t->load = program.load;
  t->exec = program.exec;
  t->blocks = 1 + static_cast<int>((program.size + kTurboLoaderBlockLength - 1) / kTurboLoaderBlockLength);
  t->partStart = -1;
  std::memset(s->block.good[0], 0, program.size);
  std::memset(s->block.bytes[0], 0, program.size);
}

// Between blocks: the pilot's short pulses set the length of a short one, and the sync, four
// times as long, opens the block. A long steady run at the machine's pace instead is a gap of
// the machine's pulses: the turbo part has ended there.
void TurboPulse(TapeStream* s, double start, double period) {
  TurboRead* t = &s->turbo;
  if (t->inBlock) {
    TurboBit(s, start, period);
    return;
  }
  // The pilot: pulses in a row near their mean (at 22050 Hz a short one is three to five samples).
  if (!JoinsSteadyRun(&t->pilot, period, kPilotShare)) {
    if (t->pilot.count >= kPilotRun && period > kSyncLeast * t->pilot.mean &&
        period < kSyncMost * t->pilot.mean) {
      t->pulse = t->pilot.mean;
      t->inBlock = true;
      t->blockFaulted = false;
      t->bits = 0;
      t->blockStart = start;
      t->pilot.count = 0;
      return;
    }
    t->pilotStart = start;
  }
  FollowSteadyRun(&t->pilot, period, kPilotShare);
  if (t->pilot.count < kPilotRun) return;
  if (t->partStart < 0) t->partStart = t->pilotStart;
  s->unit = t->pilot.mean / TurboUnitFrames(s);  // for a report: the speed against the form's
  // A long run at the machine's pace: a gap of its pulses, and the turbo part is over.
  if (t->pilot.count >= kNewSpeedRun && t->pilot.mean > kFasterRunShare * s->shortFrames) {
    ReportTurboProgram(s, false, static_cast<uint64_t>(start));
    SeekMarkAgain(s, t->pilot.count);
  }
}

void FinishTurboPart(TapeStream* s, uint64_t endFrame) { ReportTurboProgram(s, true, endFrame); }

bool LoaderBodyRead(const TapeStream* s) {
  const TapeBlock* b = &s->block;
  if (!s->readingBody || !s->bodyKnown || b->copies != 1 || !b->pass[0]) return false;
  uint32_t length = b->length - kTapeCheckSize;
  TurboProgram program{};
  return LoaderKind(s->file.header, b->bytes[0], length, &program) != kFilePlain;
}

// A sound file that is a turbo loader is held back until its program has been read.
bool HoldLoader(TapeStream* s) {
  if (!s->file.sound || s->file.bodyLength > kMaxLoaderBytes) return false;
  TurboProgram program{};
  const int form = LoaderKind(s->file.header, s->file.body, s->file.bodyLength, &program);
  if (form == kFilePlain) return false;
  if (s->loaderHeld) ReportLoaderAlone(s, s->file.startFrame);
  s->loaderHeld = true;
  s->loaderKind = form;
  s->loader = s->file;
  std::memcpy(s->loaderBody, s->file.body, s->file.bodyLength);
  s->loader.body = s->loaderBody;
  if (form == kFileTurboOwn) StartTurboPart(s, program);
  return true;
}

// The held loader's program was not read: a failed file, its header as the loader tells it.
void ReportLoaderAlone(TapeStream* s, uint64_t frame) {
  if (!s->loaderHeld) return;
  TapeFileRead file{};
  AttachLoader(s, &file, s->loaderKind);
  if (s->loaderKind == kFileTurboOwn) {
    OwnProgramHeader(s, file.header);
  } else {
    MarkedTurboProgramHeader(s->loader.header, s->loaderBody, file.header);
  }
  file.headerRead = TapeBlockRead{kBlockMissing, frame};
  file.bodyRead = TapeBlockRead{kBlockMissing, frame};
  file.body = s->block.bytes[0];
  Deliver(s, &file);
}

// The file behind a marked loader: its program when it follows at once and its header agrees
// with the loader's copy (or failed, and is then taken from that copy). False when the file is
// not the loader's program (the loader is then reported alone).
bool JoinMarkedProgram(TapeStream* s) {
  if (!s->loaderHeld || s->loaderKind != kFileTurboFast) return false;
  TapeFileRead* file = &s->file;
  uint64_t near = kProgramWithinSeconds * s->decoder->sampleRate;
  const TapeBlockPlace& place = s->loader.bodyPlace;
  uint64_t loaderEnd = place.copies > 0 ? place.copyEnd[place.copies - 1] : place.markFrame;
  bool headerSound = BlockIsSound(file->headerRead.use);
  bool follows = file->startFrame < loaderEnd + near;
  if (!follows || (headerSound && !MarkedTurboHeaderAgrees(s->loaderBody, file->header))) {
    ReportLoaderAlone(s, file->startFrame);
    return false;
  }
  AttachLoader(s, file, kFileTurboFast);
  file->programFound = true;
  if (!headerSound) {
    MarkedTurboProgramHeader(s->loader.header, s->loaderBody, file->header);
    file->headerRead.use = kBlockFromLoader;
  }
  file->sound = BlockIsSound(file->bodyRead.use) &&
                file->bodyLength == Get16(file->header + kMzfSizeAt);
  Deliver(s, file);
  return true;
}
