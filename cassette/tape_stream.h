// The decoder's inner parts: the front end of one channel (filters and edge finding) and the
// readers of pulses, one per channel and polarity, that find tape marks, block copies and files.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "cassette/decoder.h"

// A block copy: its bytes and check, then one long pulse; the pulses of the longest copy fit.
constexpr uint32_t kMaxBlockBytes = kTapeMaxBody + kTapeCheckSize;
constexpr uint32_t kMaxCopyPulses = (kMaxBlockBytes + 1) * 9 + 80;
// A turbo loader's body, at most (ours is under 512 bytes, others' smaller).
constexpr uint32_t kMaxLoaderBytes = 1024;
// Pulses of one length in a row, more than a tape mark's: a gap at another speed (a turbo tape's
// program behind its loader, or the next file behind a fast one).
constexpr uint32_t kNewSpeedRun = 150;
// A steady run this much shorter than a short pulse cannot be a block's: the tape's speed jumped.
// Pulses this long against the machine's short one are at its pace (a gap of its pulses).
constexpr double kFasterRunShare = 0.75;

// What one pulse was: a bit, or nothing readable (a dropout, a glitch).
enum PulseKind : uint8_t {
  kPulseShort = kTapePulseShort,
  kPulseLong = kTapePulseLong,
  kPulseBad = kTapePulseNone
};
// Added to a pulse whose two halves do not fit its length: its bit is in doubt, and so is its
// byte.
constexpr uint8_t kPulseDoubt = kTapePulseDoubt;

struct TapeStream;

// Below 32000 Hz a half pulse is a few samples, and one noisy sample makes or loses an edge:
// there the pulses come from the most likely sequence of whole pulses (see tape_pulses.cpp). This
// is the search's state, one for each polarity of a channel.
constexpr int kSearchMaxHalf = 24;      // steps in the longest half the search holds
constexpr uint32_t kSearchHistory = 4096;  // steps of the search's choices kept (a power of two)
constexpr uint32_t kSearchSamples = 4096;  // samples kept to time the edges (a power of two)
constexpr uint32_t kSearchRing = 64;       // steps of running sums kept: two halves and more
constexpr int kSearchKinds = 3;

struct TapePulseSearch {
  TapeStream* stream;  // where the pulses go; its speed sets the lengths searched for
  // The kinds of pulse searched for: short, long, and from 22050 Hz up a long one whose low
  // half is a short one's (pulses that differ only in their high time). The third counts as long.
  int kinds;
  double halfUs[kSearchKinds][2];  // [kind][high, low]: the nominal halves of the stream's form
  double splitUs;       // the split between short and long pulses, nominal
  float sign;          // 1: pulses are high first; -1: low first (an inverted recording)
  int stepsPerSample;
  double stepFrames;
  double sampleUs;
  // Lengths in steps, for short [0] and long [1] pulses: each half, and the whole pulse.
  int highMin[kSearchKinds], highMax[kSearchKinds], lowMin[kSearchKinds], lowMax[kSearchKinds];
  int totalMin[kSearchKinds], totalMax[kSearchKinds];
  double highCost[kSearchKinds][kSearchMaxHalf + 1];  // [kind][steps]: what a half costs
  double lowCost[kSearchKinds][kSearchMaxHalf + 1];
  double sums[kSearchRing];    // by step: the running sum of the levels, G
  double starts[kSearchRing];  // by step s: A(s), the best score before s, less G(s - 1)
  uint16_t from[kSearchHistory];  // the pulse that ended where each step began a new one
  uint64_t steps;
  uint64_t decided;    // pulses that began before this step are handed on
  double lastEnd;      // where the last pulse handed on ended, in frames; < 0 before the first
  float level;         // the pulses' height
  bool lastBad;        // the last pulse found was none
};

struct TapePulseFinder {
  double sampleUs;
  float samples[kSearchSamples];  // the filtered samples, by frame
  TapePulseSearch search[2];      // high first, low first
};

// Periods of one length in a row: how many, and their running mean.
struct SteadyRun {
  double mean;
  uint32_t count;
};

// A period joins the run when it lies within `share` of the run's mean.
inline bool JoinsSteadyRun(const SteadyRun* run, double period, double share) {
  return run->count > 0 && std::fabs(period - run->mean) < share * run->mean;
}

// One more period: it joins the run, or begins a new one.
inline void FollowSteadyRun(SteadyRun* run, double period, double share) {
  if (JoinsSteadyRun(run, period, share)) {
    ++run->count;
    run->mean += (period - run->mean) * 0.125;
  } else {
    run->count = 1;
    run->mean = period;
  }
}

// Filters and edge finder of one channel.
struct TapeFrontEnd {
  TapePulseFinder* pulses;  // null: edges come from the hysteresis
  float held[2];   // the samples before the present one, for the middle of three
  float lpGain;   // one-pole low-pass against noise
  float hpGain;   // one-pole high-pass against DC, drifting offset and hum
  float lp;
  float lpPrev;
  float hp;
  float prev;      // the last filtered sample
  float env;       // the pulses' height, tracked half-period by half-period
  float hyst;      // the hysteresis around zero
  float halfPeak;  // the highest level of the half-period so far
  bool high;
  uint32_t sinceFlip;
  uint32_t maxHalf;  // no edge for this long: the level has dropped
  double crossUp;    // the last zero crossings, in frames
  double crossDown;
  double minHalf;    // flips closer than this are a click, not a pulse
  double normalMinHalf;  // that at the machine's pace, and with a fast form's pulses
  double fastMinHalf;
  double fastPeriod;  // rising flips closer than this in a steady run: a fast form's pulses
  double lastRise;    // the last rising flip
  SteadyRun rises;    // rising flip to rising flip, in a steady run
  bool fast;          // a fast form's pulses have been seen: short halves are no clicks
  bool pending;      // an edge not yet handed on (it might be undone by a click)
  bool pendingRising;
  double pendingTime;
  TapeStream* rising;   // reads pulses from rising edge to rising edge
  TapeStream* falling;  // from falling edge to falling edge (an inverted recording)
};

// One block being read: up to two copies, the bytes found in each.
struct TapeBlock {
  int copies;               // copies read so far
  uint32_t length;          // bytes with the check; 0 while unknown
  bool pass[2];             // the copy passed its check whole
  uint64_t problem[2];      // the first place a copy went wrong
  uint8_t* bytes[2];        // kMaxBlockBytes each
  uint8_t* good[2];         // 1 where the byte was read in bit sync
  uint32_t goodFirst[2];    // bytes read in sync from the copy's start
};

enum StreamState { kSeekMark = 0, kInCopy = 1, kAfterCopy = 2, kTurboPart = 3 };

// What tells a block's long pulses from its short ones (see TapeShape).
enum PulseMeasure { kMeasureNominal = 0, kMeasureWhole = 1, kMeasureHigh = 2, kMeasureLow = 3 };

// The turbo part of mztape's own turbo form, read behind its loader (tape_turbo_reader.cpp).
struct TurboRead {
  uint16_t size;  // the program's, from the loader's parameters
  uint16_t load;
  uint16_t exec;
  int block;          // the block being read: 0 the header, 1... the body's
  int blocks;         // the blocks of the program: 1 + its body's
  bool inBlock;       // reading a block's bits; else its pilot and sync
  bool blockFaulted;  // a pulse of the block was none
  SteadyRun pilot;    // short pulses in a row before the sync
  double pulse;       // a short pulse's length, in frames, as the pilot shows it
  uint32_t bits;      // bits of the block read so far
  uint8_t value;      // the byte being read
  uint8_t check[2];   // the block's check as read
  bool headerSound;
  uint64_t headerFail;  // where the header block first failed
  bool bodyFailed;      // a body block failed
  uint64_t bodyFail;    // where the first one did
  double partStart;   // where the turbo part's lead pilot was found; < 0 before
  double pilotStart;  // where the present pilot run was found
  double blockStart;  // the present block's sync, and its first bit
  double bitsStart;
  double nominalFrames;   // the blocks read whole: the nominal length of their bits, at factor 1,
  double measuredFrames;  //   and the time they took
  double headerStart, headerEnd;  // where the header block and the body's blocks lay
  double bodyPilot, bodyStart;
  double lastEnd;
  uint8_t header[kTapeHeaderSize];
};

// A block's pulses as its gap and tape mark showed them, against a short pulse's whole length:
// the long pulse's length and the high halves of both. The machine's own pulses, at any speed,
// are told apart by their whole length against the nominal split; pulses of other proportions
// (a long pulse longer only in its high half, or only in its low half) by the measure that
// lies furthest apart between the two kinds.
struct TapeShape {
  double longWhole;
  double shortHigh;
  double longHigh;
  int measure;  // PulseMeasure
};

struct TapeDecoder;

// The reader of one pulse stream (one channel, one polarity).
struct TapeStream {
  TapeDecoder* decoder;
  const TapeForm* form;  // the form read by
  int index;
  int channel;
  bool inverted;
  bool haveEdge;
  double lastEdge;
  double middle;       // the last edge of the other direction: where the pulse changed level
  double shortFrames;  // nominal pulse lengths at the sample rate
  double longFrames;
  double unit;         // measured against nominal pulse length (1.1: 10 % slow)
  bool speedFound;     // unit was set from a run of short pulses
  bool searched;       // its pulses come from the pulse search (below 32000 Hz)
  SteadyRun run;       // pulses of one length in a row
  double nominalFrames[2];   // the copies read whole: their nominal length [at the machine's
  double measuredFrames[2];  // pace, fast], and the time they took
  int state;
  // tape mark search
  uint32_t seekGap;
  uint32_t seekLongs;
  uint32_t seekShorts;
  uint32_t seekErrors;  // stray pulses inside the mark
  double markStart;
  double gapStart;  // where the present gap of short pulses began; < 0 when not known
  double lastStart;  // where the last pulse began
  double markGap;    // where the gap before the present tape mark began; < 0 when not known
  bool markSeen;
  // the copy being read
  uint8_t* pulses;  // kMaxCopyPulses
  uint32_t pulseCount;
  uint32_t shortRun;
  uint32_t pulseLimit;
  uint32_t bytePos;  // pulse within its byte, for the first fault
  bool faulted;
  double fault;
  double copyStart;
  double copyEnd;  // where the long pulse after the check begins
  bool readingBody;
  TapeBlock block;
  TapeBlockPlace place;  // where the block lies, for the file's report
  // the file being read
  bool headerDone;  // header read, body to come
  uint32_t bodySize;  // from a sound header, else 0 with bodyKnown false
  bool bodyKnown;
  TapeFileRead file;
  uint64_t lastFrame;
  // the pulses of the block being read, and what showed them
  double pulsePeriod;  // the pulse being read: its length and high half, in frames
  double pulseHigh;
  TapeShape shape;
  double gapHigh;    // the gap's short pulses: high half against length, a running mean
  double markWhole;  // the mark's long pulses so far: their lengths and high halves, summed
  double markHigh;   //   against a short pulse
  uint32_t markCount;
  // a turbo loader read whole, held until its program has been read
  bool loaderHeld;
  int loaderKind;    // TapeFileForm of the program it loads
  TapeFileRead loader;
  uint8_t* loaderBody;  // kMaxLoaderBytes
  TurboRead turbo;  // its body goes to the block's first copy
};

struct TapeDecoder {
  const TapeForm* form;  // the form every stream reads by
  uint32_t sampleRate;
  int channels;
  TapeFileSink sink;
  void* context;
  uint64_t framesDone;
  int locked;  // the stream every file comes from, once one read a sound header; -1 before
  bool held;  // a file read by a stream not locked onto, kept until it is clear no stream read it better
  double heldQuality;
  TapeFileRead heldFile;
  uint8_t* heldBody;  // kMaxBlockBytes
  TapeFrontEnd front[kTapeMaxChannels];
  TapeStream streams[2 * kTapeMaxChannels];
  uint8_t* storage;
  TapeWatch watch;  // all null unless a report is asked for
};

// Front end: set up, and run over `count` samples spaced `stride` apart.
void StartFrontEnd(TapeFrontEnd* front, uint32_t sampleRate, TapeStream* rising,
                   TapeStream* falling);
void RunFrontEnd(TapeFrontEnd* front, const float* samples, size_t count, size_t stride,
                 uint64_t firstFrame);
// The recording has ended: the edges still held back are handed on.
void FinishFrontEnd(TapeFrontEnd* front, uint64_t frames);

// Reader: set up, one edge in, and the end of the recording.
void StartStream(TapeStream* stream, TapeDecoder* decoder, int index, uint32_t sampleRate,
                 uint8_t* storage);
void TakeEdge(TapeStream* stream, double frame);
// A whole pulse found by the pulse search: its start, the change of level, its end, and its kind.
void TakePulse(TapeStream* stream, double start, double middle, double end, int kind);
// The pulse search of a front end below 32000 Hz (the decoder sets it up when the rate calls for
// it), run over filtered samples, and finished at the end of the recording.
bool PulseSearchWanted(uint32_t sampleRate);
void StartPulseFinder(TapePulseFinder* finder, uint32_t sampleRate, TapeStream* rising,
                      TapeStream* falling);
void RunPulseFinder(TapePulseFinder* finder, float value, uint64_t frame);
void FinishPulseFinder(TapePulseFinder* finder, uint64_t frames);
void HandOn(TapeFrontEnd* front, bool rising, double time);
void FinishStream(TapeStream* stream, uint64_t endFrame);
// Back to seeking a tape mark; `gap`: short pulses of a gap already passed.
void SeekMarkAgain(TapeStream* stream, uint32_t gap);

// Turbo tapes (tape_turbo_reader.cpp): a loader read whole is held back (true) until its program
// has been read; the file behind a marked loader is joined to it (true) when it is its program.
struct TurboProgram;
bool HoldLoader(TapeStream* stream);
bool LoaderBodyRead(const TapeStream* stream);  // the body copy just read is a loader's, whole
bool JoinMarkedProgram(TapeStream* stream);
void ReportLoaderAlone(TapeStream* stream, uint64_t frame);
// Behind our own loader: the turbo part's pulses, one by one, and the recording's end.
void StartTurboPart(TapeStream* stream, const TurboProgram& program);
void TurboPulse(TapeStream* stream, double start, double period);
void FinishTurboPart(TapeStream* stream, uint64_t endFrame);

// The decoder hears of a sound header (locks onto its stream) and of a whole file.
void NoteSoundHeader(TapeDecoder* decoder, int stream);
void ReportFile(TapeDecoder* decoder, int stream, const TapeFileRead* file, double quality);
bool StreamActive(const TapeDecoder* decoder, int stream);
