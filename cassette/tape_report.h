// The report of a recording: what the pictures of `mztape decode --report` and `mztape scan`
// show, gathered while the recording is decoded, in memory of a fixed size whatever its length
// (envelopes and curves are halved in resolution as the recording grows; close-ups are capped).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cassette/audio.h"
#include "cassette/decoder.h"
#include "cassette/tape_lines.h"
#include "hostio/outfile.h"

constexpr uint32_t kReportBuckets = 2048;  // points of an envelope or a curve, at most
constexpr int kReportStreams = 2 * kTapeMaxChannels;
constexpr int kPulseBins = 200;             // the histogram of pulse lengths: 0 to 2400 us
constexpr double kPulseBinUs = 12.0;
constexpr int kLevelBins = 200;             // sample levels, an eighth of an octave each
constexpr int kLevelBinsBelowFullScale = 160;  // 20 octaves: down to -120 dBFS
constexpr double kDbPerLevelBin = 6.020599913 / 8.0;
constexpr int kCloseUpSlots = 48;           // close-ups held at once
constexpr int kCloseUpsShown = 24;          // close-ups a recording's report shows, at most
constexpr double kCloseUpHalfMs = 6.0;      // a close-up reaches this far either side
constexpr uint32_t kCloseUpSamples = 2400;  // 12 ms at 192000 Hz, and a little more
constexpr uint32_t kCloseUpPulses = 128;
constexpr uint32_t kRecentPulses = 64;
constexpr uint32_t kRingFrames = 1u << 15;  // recent samples per channel, for close-ups
constexpr int kReportFiles = 1000;          // file lines a recording's report holds
constexpr uint32_t kDropoutsKept = 512;

// Values over time: each bucket holds the lowest, highest and mean value of its stretch.
struct ReportSeries {
  uint64_t width;  // frames per bucket
  uint32_t used;   // buckets up to the last with a value
  float lo[kReportBuckets];
  float hi[kReportBuckets];
  float sum[kReportBuckets];
  uint32_t count[kReportBuckets];
};

struct ReportPulse {
  double start;
  double middle;
  double end;
  int kind;  // TapePulseKind, with kTapePulseDoubt
};

// The samples and pulses around a place where a copy lost its bit sync, or around the same place
// in the other copy.
struct ReportCloseUp {
  bool active;
  bool shown;     // part of a block the report shows close-ups of
  bool samplesDone;
  int stream;
  bool body;
  int copy;
  uint32_t byte;  // in the block
  double centre;  // frames
  int twin;       // the close-up of the same place in the other copy, or -1
  bool isTwin;    // this is the other copy's place of another close-up
  bool atEnd;     // the recording ends at its middle (a block cut short)
  uint64_t first;  // frame of samples[0]
  uint32_t sampleCount;
  uint32_t pulseCount;
  float samples[kCloseUpSamples];
  ReportPulse pulses[kCloseUpPulses];
};

// What is known of one pulse stream (a channel in one polarity).
struct ReportStream {
  ReportSeries speed;  // speed against nominal, as the stream tracked it
  uint32_t whole[2][kPulseBins];  // [in doubt][length bin]
  uint32_t high[2][kPulseBins];
  uint32_t low[2][kPulseBins];
  uint32_t dropouts;
  uint64_t dropoutFrames[kDropoutsKept];
  double lastNoneEnd;  // where the last pulse that was none ended
  bool dropoutOpen;    // pulses that were none, not yet followed by the copy's own
  double dropoutStart;
  ReportPulse recent[kRecentPulses];
  uint64_t recentCount;
  // The first copy's fault, for a close-up of the same place in the second copy.
  bool twinWanted;
  bool twinBody;
  double twinOffset;  // frames from the copy's start
  uint32_t twinByte;
  int twinOf;
  double copyStart;
};

struct ReportChannel {
  ReportSeries envelope;
  uint64_t levels[kLevelBins];  // samples by level
  uint64_t samples;
  uint64_t atFullScale;  // samples at 99 % of full scale or beyond
  float ring[kRingFrames];
};

struct TapeReport {
  // The recording.
  int recordingIndex;  // 1 for the run's first, for the anchors in the HTML file
  char recording[kPathCapacity];
  uint32_t sampleRate;
  int channels;
  uint64_t frames;
  char line[kPathCapacity + 256];  // the recording's line as decode prints it
  TapeSignal signal;
  bool readFailed;
  // What the decoder found.
  int fileCount;   // files found; those beyond kReportFiles are counted, not shown
  int sound;
  int damaged;
  TapeFileLine files[kReportFiles];
  int closeUpsLeftOut;  // close-ups not shown for the cap
  double closeUpsReach;  // no close-up started so far reaches beyond this frame
  ReportChannel channel[kTapeMaxChannels];
  ReportStream stream[kReportStreams];
  ReportCloseUp closeUp[kCloseUpSlots];
};

// A fresh report for a recording; the decoder is watched for it.
void StartTapeReport(TapeReport* report, int index, const char* recording, uint32_t sampleRate, int channels,
                     TapeDecoder* decoder);
// Frames as they go into the decoder: call before FeedTapeDecoder with the same frames, and
// ReportFramesFed after it.
void ReportFrames(TapeReport* report, const float* frames, size_t count);
void ReportFramesFed(TapeReport* report);
// A file the decoder reported, with its line as printed.
void AddReportFile(TapeReport* report, const TapeFileLine* line);
// The recording has been read to its end (FinishTapeDecoder has run).
void FinishTapeReport(TapeReport* report, const TapeDecoder* decoder, const char* line,
                      bool readFailed);

// Where a block's last copy (or its tape mark) ends.
uint64_t BlockEndFrame(const TapeBlockPlace* place);
// How far a close-up reaches either side of its middle, in frames.
double CloseUpHalfFrames(const TapeReport* report);
// A block read any other way than from its first copy (missing: there is nothing to show) has
// its places where a copy lost its bits shown close up, and its line links to them.
bool WantsCloseUp(int use);
// A place at `frame` belongs to the block: from its tape mark to a close-up's reach beyond its
// last copy.
bool InBlock(const TapeReport* report, const TapeBlockPlace* place, double frame);
// The stream the report is about: the one the files came from, else the first channel's.
int ReportedStream(const TapeReport* report);
// The loudest level of a channel, leaving out the loudest thousandth of its samples (clicks), in
// dB against full scale; below -150 for silence.
double PeakLevelDb(const TapeReport* report, int channel);
// A number with `decimals` (0 to 3) places after the point, rounded half away from zero.
void FormatFixed(double value, int decimals, char* text, size_t capacity);

// Plain-language findings of the recording, at most `most` lines of `capacity` bytes each.
int TapeFindings(const TapeReport* report, char (*lines)[160], int most);

// The HTML file of one run: the report of each recording, in order, through the atomic output
// files. False when it cannot be written.
struct ReportOutput {
  OutputFile out;
  int recordings;
};
bool OpenReportOutput(ReportOutput* output, const char* name);
void WriteTapeReport(ReportOutput* output, const TapeReport* report);
bool CommitReportOutput(ReportOutput* output);
