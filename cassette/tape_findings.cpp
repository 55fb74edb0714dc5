// What a recording's report says of it in words: level, clipping, speed, dropouts, polarity, a
// recording that ends inside a file, and how the files were read.
#include <cmath>
#include <cstdio>

#include "cassette/tape_report.h"

namespace {

// A peak below -24 dBFS is reported as low; a speed more than 3 % from nominal is reported as off;
// a spread above 2 percentage points between the slowest and fastest parts is reported as drift.
constexpr double kLowLevelDb = -24.0;
constexpr double kClippedShare = 0.005;  // of the samples at full scale
constexpr double kOffNominal = 0.03;
constexpr double kDriftShare = 0.02;
constexpr uint32_t kSpeedParts = 16;         // drift: the speed compared over this many parts
constexpr uint64_t kSpeedPartPulses = 256;   // of this many pulses at least

// Room for `most` lines of 160 characters each; `count` is how many are filled so far.
struct Findings {
  char (*lines)[160];
  int most;
  int count;
};

// A finding: one of the formats here with at least one argument.
template <typename First, typename... Rest>
void Say(Findings* f, const char* format, First first, Rest... rest) {
  // Once the lines are full, any further finding is dropped without notice; snprintf cuts a long
  // finding at 160 characters.
  if (f->count >= f->most) return;
  (void)std::snprintf(f->lines[f->count++], 160, format, first, rest...);
}

// `named`: the channel is said (when no channel carries the tape, every one is looked at).
void FindLevel(const TapeReport* r, int channel, bool named, Findings* f) {
  const ReportChannel* c = &r->channel[channel];
  char on[24] = "";
  if (named) (void)std::snprintf(on, sizeof on, " on channel %d", channel + 1);
  double peak = PeakLevelDb(r, channel);
  // A channel with no peak above -90 dBFS gets only this finding, never a level or clipping one;
  // it always names the channel.
  if (peak < -90.0) {
    Say(f, "silence: no sample above -90 dBFS on channel %d", channel + 1);
    return;
  }
  if (peak < kLowLevelDb) {
    Say(f, "level low%s: peaks at %d dBFS; record it louder", on, static_cast<int>(std::lround(peak)));
  }
  // Clipping means more than 0.5 % of the samples sit at full scale: 51 of 10000 samples gives
  // 0.51 %, printed as "0.5 %". The samples > 0 test keeps the division from being by zero.
  if (c->samples > 0 && static_cast<double>(c->atFullScale) > kClippedShare * static_cast<double>(c->samples)) {
    char share[24];
    FormatFixed(100.0 * static_cast<double>(c->atFullScale) / static_cast<double>(c->samples), 1, share,
                sizeof share);
    Say(f, "signal clipped%s: %s %% of the samples at full scale; record it quieter", on, share);
  }
}

void FindSpeed(const TapeReport* r, const ReportStream* s, Findings* f) {
  if (!r->signal.found) return;
  double speed = r->signal.speed;
  char text[24];
  // For example, a speed of 1.045 is 4.5 % off, above the 3 % threshold, so the finding is "the
  // tape runs 4.5 % fast".
  if (std::fabs(speed - 1.0) > kOffNominal) {
    FormatFixed(std::fabs(speed - 1.0) * 100.0, 1, text, sizeof text);
    Say(f, "the tape runs %s %% %s", text, speed > 1.0 ? "fast" : "slow");
  }
  // Turbo tapes and fast forms: the speed steps between a file's parts, or between files, and
  // is no drift.
  bool stepped = false;
  int shown = r->fileCount < kReportFiles ? r->fileCount : kReportFiles;
  for (int i = 0; i < shown; ++i) {
    char note[kOutputNameSize + 96];
    FormatFormNote(&r->files[i], note, sizeof note);
    // An empty note means the file kept one speed; any note means the speed stepped, and then no
    // drift is judged.
    if (note[0] == '\0') continue;
    Say(f, "%s: %s", r->files[i].quoted, note);
    stepped = true;
  }
  if (stepped) return;
  // The mean speed of each sixteenth of the recording's measured stretch.
  double lo = 1e9, hi = -1e9;
  uint32_t used = s->speed.used;
  for (uint32_t k = 0; k < kSpeedParts; ++k) {
    double sum = 0;
    uint64_t count = 0;
    // Integer division splits the used entries into 16 slices: with used = 40, the slices start at
    // 0, 2, 5, 7, 10 and so on. A slice with fewer than 256 pulses is skipped.
    for (uint32_t i = k * used / kSpeedParts; i < (k + 1) * used / kSpeedParts; ++i) {
      sum += s->speed.sum[i];
      count += s->speed.count[i];
    }
    if (count < kSpeedPartPulses) continue;
    double mean = sum / static_cast<double>(count);
    lo = mean < lo ? mean : lo;
    hi = mean > hi ? mean : hi;
  }
  // When no slice qualified, lo stays at 1e9 and hi at -1e9, and one slice gives hi == lo; neither
  // is reported. Slice means of 0.98 and 1.01 give "drifts by 3 %: from 98.0 % to 101.0 %".
  if (hi > lo && hi - lo > kDriftShare) {
    char drift[24], low[24], high[24];
    FormatFixed((hi - lo) * 100.0, 0, drift, sizeof drift);
    FormatFixed(lo * 100.0, 1, low, sizeof low);
    FormatFixed(hi * 100.0, 1, high, sizeof high);
    Say(f, "speed drifts by %s %%: from %s %% to %s %% of nominal", drift, low, high);
  }
}

void FindDropouts(const TapeReport* r, const ReportStream* s, Findings* f) {
  if (s->dropouts == 0) return;
  // Only the first kDropoutsKept frames are stored, so the half is judged from those, while the
  // count printed is the total.
  uint32_t kept = s->dropouts < kDropoutsKept ? s->dropouts : kDropoutsKept;
  uint32_t second = 0;
  for (uint32_t i = 0; i < kept; ++i) second += s->dropoutFrames[i] * 2 >= r->frames ? 1 : 0;
  const char* where = "";
  // A half is named when at least three quarters of the kept dropouts lie in it: with 4 kept and 3
  // in the second half, 12 >= 12. A more even split names no half.
  if (kept >= 2 && second * 4 >= kept * 3) where = " in the second half";
  if (kept >= 2 && second * 4 <= kept) where = " in the first half";
  if (kept == 1) where = second == 1 ? " in the second half" : " in the first half";
  Say(f, "%u dropout%s%s (the signal gone inside a block)", s->dropouts, s->dropouts == 1 ? "" : "s",
      where);
}

void FindFiles(const TapeReport* r, Findings* f) {
  int shown = r->fileCount < kReportFiles ? r->fileCount : kReportFiles;
  bool cutHeader = false, cutBody = false;
  int second = 0, combined = 0;
  for (int i = 0; i < shown; ++i) {
    const TapeFileLine* line = &r->files[i];
    cutHeader = cutHeader || line->headerRead.use == kBlockCut;
    cutBody = cutBody || line->bodyRead.use == kBlockCut;
    second += (line->headerRead.use == kBlockSecondCopy) + (line->bodyRead.use == kBlockSecondCopy);
    combined += (line->headerRead.use == kBlockCombined) + (line->bodyRead.use == kBlockCombined);
  }
  if (cutHeader) Say(f, "%s", "the recording ends inside a header");
  if (cutBody) Say(f, "%s", "the recording ends inside a body");
  if (second > 0) Say(f, "%d block%s read from the second copy", second, second == 1 ? "" : "s");
  if (combined > 0) {
    Say(f, "%d block%s read from both copies combined", combined, combined == 1 ? "" : "s");
  }
  // "Every file read from its first copies" appears only when no file is damaged and no block
  // needed the second copy or both copies combined.
  if (r->fileCount == 0) {
    Say(f, "%s", "no file found");
  } else if (r->damaged > 0) {
    Say(f, "%d of %d file%s damaged", r->damaged, r->fileCount, r->fileCount == 1 ? "" : "s");
  } else if (second + combined == 0) {
    Say(f, "%s", "every file read from its first copies");
  }
}

}  // namespace

int ReportedStream(const TapeReport* r) {
  // Streams come two per channel, normal then inverted: channel index 1 inverted is stream 3.
  // Without a signal, stream 0 is used.
  if (!r->signal.found || r->signal.channel < 0) return 0;
  return 2 * r->signal.channel + (r->signal.inverted ? 1 : 0);
}

double PeakLevelDb(const TapeReport* r, int channel) {
  const ReportChannel* c = &r->channel[channel];
  // Counts pile up from the top bin down. The level returned is the top edge of the first bin
  // where more than a thousandth of the samples lie at or above it, so rarer spikes are ignored.
  // Bin 0 is never reached, which gives -200.
  uint64_t allowed = c->samples / 1000;
  uint64_t above = 0;
  for (int bin = kLevelBins - 1; bin > 0; --bin) {
    above += c->levels[bin];
    if (above > allowed) return (bin + 1 - kLevelBinsBelowFullScale) * kDbPerLevelBin;
  }
  return -200.0;
}

void FormatFixed(double value, int decimals, char* text, size_t capacity) {
  static const long long kScale[] = {1, 10, 100, 1000};
  if (decimals < 0) decimals = 0;
  if (decimals > 3) decimals = 3;
  // A NaN fails value == value. A NaN or a value beyond ±1e15 prints as 0.
  if (!(value == value) || value > 1e15 || value < -1e15) value = 0;
  long long scaled = std::llround(std::fabs(value) * static_cast<double>(kScale[decimals]));
  // The sign is printed only when the rounded value is nonzero: -0.04 with 1 decimal prints "0.0",
  // and -3.07 with 2 decimals prints "-3.07".
  const char* sign = value < 0 && scaled != 0 ? "-" : "";
  long long whole = scaled / kScale[decimals];
  if (decimals == 0) {
    (void)std::snprintf(text, capacity, "%s%lld", sign, whole);
  } else {
    (void)std::snprintf(text, capacity, "%s%lld.%0*lld", sign, whole, decimals,
                        scaled % kScale[decimals]);
  }
}

// Returns how many lines were filled, never more than `most`. The file findings and the read
// failure come last whatever the signal.
int TapeFindings(const TapeReport* r, char (*lines)[160], int most) {
  Findings f{lines, most, 0};
  int stream = ReportedStream(r);
  const ReportStream* s = &r->stream[stream];
  if (!r->signal.found) {
    Say(&f, "%s", "no tape signal: no tape mark was found on any channel");
    for (int c = 0; c < r->channels; ++c) FindLevel(r, c, r->channels > 1, &f);
  } else {
    // The channel carrying the reported stream is the stream index halved.
    FindLevel(r, stream / 2, false, &f);
    if (r->signal.inverted) Say(&f, "%s", "polarity inverted: the pulses are low first");
    FindSpeed(r, s, &f);
    FindDropouts(r, s, &f);
  }
  FindFiles(r, &f);
  if (r->readFailed) Say(&f, "%s", "the recording could not be read to its end");
  return f.count;
}
