// Reading the tape signal back: samples in, the files on the recording out.
//
// The decoder works on the samples as they come, in pieces of any size, and keeps only a bounded
// state (no whole recording in memory). It finds every file in order and hands each to a sink
// with its header, its body and how each block was read. Nothing that failed its check is ever
// reported as sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cassette/recording.h"

// The decoder's limits, against the nominal lengths of the form it reads by at the speed it has
// measured; the report draws them. A whole pulse shorter than the split between the two lengths
// is short, one longer is long; one this near the split, either way, is in doubt.
constexpr double TapePulseSplit(double shortLength, double longLength) {
  return 0.5 * (shortLength + longLength);
}
constexpr double kTapeDoubtShare = 0.15;      // of the split
// With pulses of other proportions (TapeShape), of the distance between the two kinds.
constexpr double kTapeLearntDoubtShare = 0.25;
constexpr double kTapeShortestShare = 0.35;   // of a short pulse: anything shorter is no pulse
constexpr double kTapeLongestShare = 2.0;     // of a long pulse: anything longer is no pulse
// A pulse's high half is about as long as its kind says: a short pulse's is below this share of
// a long pulse's high half, a long pulse's above this share of a short pulse's.
constexpr double kTapeShortHighMost = 0.85;
constexpr double kTapeLongHighLeast = 1.3;
// The pulse lengths a tape may show against nominal: from 4.5 times as fast (the fastest fast
// forms) to a third slower than the machine's speed.
constexpr double kTapeFastestUnit = 0.22;
constexpr double kTapeSlowestUnit = 1.5;
// Below 32000 Hz, where the pulses are searched for whole at the lengths the speed gives, the
// speed is taken only from 0.70 to 1.40: the machine's pulses, 30 % fast to 40 % slow.
constexpr double kTapeSearchFastestUnit = 0.70;
constexpr double kTapeSearchSlowestUnit = 1.40;
// Between blocks a pulse this much longer than the gap's short ones is a long one: a tape mark's
// pulses show the proportions of the block's.
constexpr double kTapeMarkLongShare = 1.15;
// A mark whose long pulses are at least this many times a short one is of the machine's own
// proportions and is read by the nominal split; a shorter long pulse by its own measure.
constexpr double kTapeNominalLongLeast = 1.67;

// How a block (header or body) was read.
enum TapeBlockUse {
  kBlockFirstCopy = 0,   // the first copy passed its check
  kBlockSecondCopy = 1,  // the first failed, the second passed
  kBlockCombined = 2,    // both failed; combined byte by byte, the result passed
  kBlockFailed = 3,      // no copy, nor their combination, passed its check
  kBlockCut = 4,         // the recording ends inside the block
  kBlockMissing = 5,     // not found at all (a body with no short tape mark before the next file)
  kBlockFromLoader = 6   // a turbo program's header: its turbo loader's copy of it, read sound
};

// A block that passed its check, from either copy or both: its bytes are as recorded.
constexpr bool BlockIsSound(int use) {
  return (use >= kBlockFirstCopy && use <= kBlockCombined) || use == kBlockFromLoader;
}

struct TapeBlockRead {
  int use;                // TapeBlockUse
  uint64_t problemFrame;  // where a failure or the cut lies, in frames from the recording's start
};

// Where a block lies on the recording, in frames from its start, and how each copy fared.
struct TapeBlockPlace {
  uint64_t gapFrame;      // where the gap of short pulses before its tape mark began
  uint64_t markFrame;     // where its tape mark began
  int copies;             // copies found: 0 to 2
  uint64_t copyStart[2];  // a copy's first start bit
  uint64_t copyEnd[2];    // the long pulse after its check (or its last pulse)
  uint64_t copyFault[2];  // where it first broke the bytes' framing; 0 when it never did
  uint32_t copyBytes[2];  // bytes read in bit sync from its start
  bool copyPass[2];       // it passed its check whole
};

// The form a file came in.
enum TapeFileForm {
  kFilePlain = 0,      // one file in the machine's pulses, at whatever speed
  kFileTurboOwn = 1,   // mztape's turbo form: its loader, then the program in the turbo part
  kFileTurboFast = 2,  // a loader marked "[turbo]", then the program in the machine's pulses, fast
};

struct TapeFileRead {
  uint64_t startFrame;  // where the file's long tape mark begins (a turbo form: its loader's)
  uint8_t header[kTapeHeaderSize];  // best bytes: exactly as recorded when the header is sound
  TapeBlockRead headerRead;
  const uint8_t* body;  // the decoder's buffer; valid only during the call of the sink
  uint32_t bodyLength;  // body bytes at `body`: the header's Size when the body is whole
  TapeBlockRead bodyRead;
  bool sound;  // header and body both passed their checks and the body is whole
  int stream;  // the pulse stream it was read from: 2 * channel, + 1 for inverted polarity
  TapeBlockPlace headerPlace;
  TapeBlockPlace bodyPlace;  // copies 0 when the body was not found
  double speed;  // the pulses of its blocks against nominal (3.0: three times the machine's)
  // A turbo form (form not kFilePlain): the loader, read sound, and whether the program behind it
  // was found at all. The header, body and places above are the program's.
  int form;  // TapeFileForm
  bool programFound;
  uint64_t loaderFrame;
  uint8_t loaderHeader[kTapeHeaderSize];
  const uint8_t* loaderBody;  // valid only during the call of the sink, like `body`
  uint32_t loaderLength;
  TapeBlockPlace loaderPlace[2];  // its header and body
};

typedef void (*TapeFileSink)(void* context, const TapeFileRead* file);

// What the decoder learnt of the signal.
struct TapeSignal {
  const TapeForm* form;  // the form whose pulses and marks the decoder reads by
  bool found;     // any tape signal (a tape mark) at all
  int channel;    // the channel the files were read from (0 first), -1 when none
  bool inverted;  // the pulses' rising edges appear as falling ones
  double speed;   // the pulse rate against nominal: 1.0 nominal, 1.05 five per cent fast
};

constexpr int kTapeMaxChannels = 8;

struct TapeDecoder;

// A decoder for interleaved frames of `channels` channels (1 to kTapeMaxChannels) at `sampleRate`
// (8000 to 192000 Hz; rates from 1000 to 1000000 are taken, others and other channel counts give
// a null decoder). It reads by the pulses and marks of the machine's own form (kConventionalForm),
// which the fast form shares, and takes one copy of a block or two, whichever comes. Every file
// is reported once, however many channels carry it. The decoder holds about 1.7 MB per channel,
// whatever the recording's length.
TapeDecoder* CreateTapeDecoder(uint32_t sampleRate, int channels, TapeFileSink sink,
                               void* context);

// The next `frameCount` frames, each `channels` samples in -1..1 (values outside are taken as they
// are: clipped or louder input is no error).
void FeedTapeDecoder(TapeDecoder* decoder, const float* frames, size_t frameCount);

// The recording has ended: reports a file still being read (cut short: kBlockCut with the
// recording's end as the problem frame, when the pulses ran up to the end; otherwise the block
// is judged on what was read). Files are reported in order; a file that failed may be reported
// a little later than it was read (up to when the next file is found), never twice.
void FinishTapeDecoder(TapeDecoder* decoder);

// What the decoder found so far: of the channel and polarity the files came from (or, before any
// sound header, the first that found a tape mark). The speed is measured over the block copies
// read whole (1.0 until there is one).
void GetTapeSignal(const TapeDecoder* decoder, TapeSignal* signal);

void DestroyTapeDecoder(TapeDecoder* decoder);

// What a report of the recording needs beyond the files, handed over as the decoder comes upon
// it; nothing of it is gathered unless asked for. `stream` is 2 * channel, + 1 for inverted
// polarity; frames count from the recording's start.
struct TapePulseNote {
  int stream;
  double start;   // rising edge (falling, inverted)
  double middle;  // where the level changed; <= start when not known
  double end;
  int kind;       // TapePulseKind, with kTapePulseDoubt added for a pulse in doubt
  double unit;    // the stream's pulse length against nominal, as tracked at this pulse
  bool speedFound;
  bool inCopy;    // inside a block copy
  bool inSignal;  // in a copy, between copies, in a tape mark or a gap of short pulses
};
enum TapePulseKind { kTapePulseShort = 0, kTapePulseLong = 1, kTapePulseNone = 2 };
constexpr int kTapePulseDoubt = 4;

struct TapeCopyNote {
  int stream;
  bool body;       // a body block, else a header
  int copy;        // 0 first, 1 second
  double frame;    // its first start bit, or where it broke the framing
  uint32_t byte;   // the byte in the block at `frame`
};

struct TapeWatch {
  void* context;
  void (*pulse)(void* context, const TapePulseNote* note);
  void (*copyStart)(void* context, const TapeCopyNote* note);
  void (*copyFault)(void* context, const TapeCopyNote* note);
};

// Sets (or, with null, clears) what hears of the pulses and copies; the decoder copies it.
void WatchTapeDecoder(TapeDecoder* decoder, const TapeWatch* watch);
