// Gathering a recording's report while it is decoded: the envelope and levels of every channel,
// each pulse stream's speed, pulse lengths and dropouts, and the samples around the places where a
// block copy lost its bit sync. Everything is of a fixed size: a series that fills up is halved
// in resolution, close-ups are capped.
#include "cassette/tape_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kFullScale = 0.99f;
constexpr uint64_t kFirstWidthMs = 10;
constexpr double kDropoutJoinMs = 50.0;
constexpr double kDropoutMostMs = 250.0;

void StartSeries(ReportSeries* s, uint64_t width) {
  std::memset(s, 0, sizeof *s);
  s->width = width > 0 ? width : 1;
}

// Two neighbouring buckets become one, and each bucket spans twice as many frames.
void HalveSeries(ReportSeries* s) {
  for (uint32_t i = 0; i < kReportBuckets / 2; ++i) {
    uint32_t a = 2 * i, b = 2 * i + 1;
    float lo = s->lo[a], hi = s->hi[a], sum = s->sum[a] + s->sum[b];
    uint32_t count = s->count[a] + s->count[b];
    if (s->count[a] == 0) {
      lo = s->lo[b];
      hi = s->hi[b];
    } else if (s->count[b] != 0) {
      lo = s->lo[b] < lo ? s->lo[b] : lo;
      hi = s->hi[b] > hi ? s->hi[b] : hi;
    }
    s->lo[i] = lo;
    s->hi[i] = hi;
    s->sum[i] = sum;
    s->count[i] = count;
  }
  for (uint32_t i = kReportBuckets / 2; i < kReportBuckets; ++i) {
    s->lo[i] = s->hi[i] = s->sum[i] = 0.0f;
    s->count[i] = 0;
  }
  s->used = (s->used + 1) / 2;
  s->width *= 2;
}

void AddToSeries(ReportSeries* s, uint64_t frame, float lo, float hi, float sum, uint32_t count) {
  while (frame / s->width >= kReportBuckets) HalveSeries(s);
  uint32_t i = static_cast<uint32_t>(frame / s->width);
  if (s->count[i] == 0) {
    s->lo[i] = lo;
    s->hi[i] = hi;
  } else {
    if (lo < s->lo[i]) s->lo[i] = lo;
    if (hi > s->hi[i]) s->hi[i] = hi;
  }
  s->sum[i] += sum;
  s->count[i] += count;
  if (i + 1 > s->used) s->used = i + 1;
}

// A sample's level by its floating-point exponent and three bits of its fraction: an eighth of
// an octave (0.75 dB) a bin, with no logarithm per sample.
int LevelBin(float x) {
  float a = std::fabs(x);
  if (!(a == a)) a = 0.0f;
  uint32_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  int bin = static_cast<int>(bits >> 20) - (127 << 3) + kLevelBinsBelowFullScale;
  if (bin < 0) return 0;
  return bin >= kLevelBins ? kLevelBins - 1 : bin;
}

int PulseBin(double frames, uint32_t sampleRate) {
  double us = frames * 1e6 / sampleRate;
  if (!(us >= 0)) return 0;
  int bin = static_cast<int>(us / kPulseBinUs);
  return bin >= kPulseBins ? kPulseBins - 1 : bin;
}

uint32_t CloseUpHalf(const TapeReport* r) { return static_cast<uint32_t>(CloseUpHalfFrames(r)); }

bool InWindow(const TapeReport* r, const ReportCloseUp* c, const ReportPulse* p) {
  double half = CloseUpHalf(r);
  return p->end >= c->centre - half && p->start <= c->centre + half;
}

void AddCloseUpPulse(ReportCloseUp* c, const ReportPulse* p) {
  if (c->pulseCount < kCloseUpPulses) c->pulses[c->pulseCount++] = *p;
}

// A close-up of `stream` around `centre`, with the recent pulses that reach into it; -1 when
// every slot is taken.
int StartCloseUp(TapeReport* r, const TapeCopyNote* note, double centre, bool isTwin) {
  if (note->stream < 0 || note->stream >= kReportStreams) return -1;
  for (int i = 0; i < kCloseUpSlots; ++i) {
    ReportCloseUp* c = &r->closeUp[i];
    if (c->active) continue;
    c->active = true;
    c->shown = false;
    c->samplesDone = false;
    c->stream = note->stream;
    c->body = note->body;
    c->copy = note->copy;
    c->byte = note->byte;
    c->centre = centre < 0 ? 0 : centre;
    c->twin = -1;
    c->isTwin = isTwin;
    c->atEnd = false;
    double half = CloseUpHalf(r);
    if (c->centre + half > r->closeUpsReach) r->closeUpsReach = c->centre + half;
    c->first = c->centre > half ? static_cast<uint64_t>(c->centre - half) : 0;
    c->sampleCount = 0;
    c->pulseCount = 0;
    const ReportStream* s = &r->stream[note->stream];
    uint64_t kept = s->recentCount < kRecentPulses ? s->recentCount : kRecentPulses;
    for (uint64_t k = s->recentCount - kept; k < s->recentCount; ++k) {
      const ReportPulse* p = &s->recent[k % kRecentPulses];
      if (InWindow(r, c, p)) AddCloseUpPulse(c, p);
    }
    return i;
  }
  return -1;
}

// The samples of a close-up, once they have all come in (or the recording ended).
void CaptureSamples(TapeReport* r, ReportCloseUp* c, bool ended) {
  uint64_t to = static_cast<uint64_t>(c->centre) + CloseUpHalf(r) + 1;
  if (to > r->frames) {
    if (!ended) return;
    to = r->frames;
  }
  c->samplesDone = true;
  if (c->first + kRingFrames <= r->frames || to <= c->first) return;  // no longer held
  uint64_t count = to - c->first;
  if (count > kCloseUpSamples) count = kCloseUpSamples;
  const float* ring = r->channel[c->stream / 2].ring;
  for (uint64_t k = 0; k < count; ++k) c->samples[k] = ring[(c->first + k) % kRingFrames];
  c->sampleCount = static_cast<uint32_t>(count);
}

void NotePulse(void* context, const TapePulseNote* note) {
  TapeReport* r = static_cast<TapeReport*>(context);
  if (note->stream < 0 || note->stream >= kReportStreams) return;
  ReportStream* s = &r->stream[note->stream];
  ReportPulse pulse{note->start < 0 ? 0 : note->start, note->middle, note->end, note->kind};
  int kind = note->kind & ~kTapePulseDoubt;
  int doubt = (note->kind & kTapePulseDoubt) != 0 ? 1 : 0;
  if (kind != kTapePulseNone && note->inSignal) {
    ++s->whole[doubt][PulseBin(note->end - note->start, r->sampleRate)];
    if (note->middle > note->start && note->middle < note->end) {
      ++s->high[doubt][PulseBin(note->middle - note->start, r->sampleRate)];
      ++s->low[doubt][PulseBin(note->end - note->middle, r->sampleRate)];
    }
    if (note->speedFound && note->unit > 0) {
      float speed = static_cast<float>(1.0 / note->unit);
      AddToSeries(&s->speed, static_cast<uint64_t>(pulse.start), speed, speed, speed, 1);
    }
  }
  // A dropout: pulses that are none inside a copy, with the copy's pulses coming back after them
  // (not the silence after a file's last copy). Those closer together than
  // kDropoutJoinMs (a pulse the filters ring up in the silence between) are one.
  if (kind == kTapePulseNone && note->inCopy) {
    bool joined = s->dropouts > 0 && pulse.start - s->lastNoneEnd < kDropoutJoinMs * r->sampleRate / 1000.0;
    if (!joined && !s->dropoutOpen) {
      s->dropoutOpen = true;
      s->dropoutStart = pulse.start;
    }
    s->lastNoneEnd = note->end;
  } else if (s->dropoutOpen) {
    s->dropoutOpen = false;
    // Longer than kDropoutMostMs: a pause after the last copy, before what comes next.
    if (note->inCopy && pulse.start - s->dropoutStart < kDropoutMostMs * r->sampleRate / 1000.0) {
      if (s->dropouts < kDropoutsKept) s->dropoutFrames[s->dropouts] = static_cast<uint64_t>(s->dropoutStart);
      ++s->dropouts;
    }
  }
  s->recent[s->recentCount++ % kRecentPulses] = pulse;
  if (pulse.start > r->closeUpsReach) return;
  for (ReportCloseUp& c : r->closeUp) {
    if (c.active && c.stream == note->stream && InWindow(r, &c, &pulse)) AddCloseUpPulse(&c, &pulse);
  }
}

void NoteCopyStart(void* context, const TapeCopyNote* note) {
  TapeReport* r = static_cast<TapeReport*>(context);
  if (note->stream < 0 || note->stream >= kReportStreams) return;
  ReportStream* s = &r->stream[note->stream];
  if (note->copy == 0) {
    s->twinWanted = false;
    s->copyStart = note->frame;
    return;
  }
  if (!s->twinWanted || s->twinBody != note->body) return;
  s->twinWanted = false;
  TapeCopyNote twin = *note;
  twin.byte = s->twinByte;
  int i = StartCloseUp(r, &twin, note->frame + s->twinOffset, true);
  const ReportCloseUp* of = &r->closeUp[s->twinOf];
  if (i < 0 || !of->active || of->isTwin || of->stream != note->stream) return;
  r->closeUp[i].twin = s->twinOf;
  r->closeUp[s->twinOf].twin = i;
}

// True when the close-up of the first copy's fault already shows this place of the second.
bool TwinShows(const TapeReport* r, const TapeCopyNote* note) {
  for (const ReportCloseUp& c : r->closeUp) {
    if (c.active && c.isTwin && c.stream == note->stream && c.body == note->body &&
        std::fabs(c.centre - note->frame) < CloseUpHalf(r) / 2.0) {
      return true;
    }
  }
  return false;
}

void NoteCopyFault(void* context, const TapeCopyNote* note) {
  TapeReport* r = static_cast<TapeReport*>(context);
  if (note->copy == 1 && TwinShows(r, note)) return;
  int i = StartCloseUp(r, note, note->frame, false);
  if (i < 0 || note->copy != 0) return;
  ReportStream* s = &r->stream[note->stream];
  s->twinWanted = true;
  s->twinBody = note->body;
  s->twinOffset = note->frame - s->copyStart;
  s->twinByte = note->byte;
  s->twinOf = i;
}

int ShownCloseUps(const TapeReport* r) {
  int shown = 0;
  for (const ReportCloseUp& c : r->closeUp) shown += c.active && c.shown && !c.isTwin ? 1 : 0;
  return shown;
}

// The close-ups of a file's blocks that failed or needed the second copy are kept for the report
// (as many as it shows); the others from before its end are let go.
void SortCloseUps(TapeReport* r, const TapeFileLine* line) {
  uint64_t end = BlockEndFrame(&line->headerPlace);
  if (BlockEndFrame(&line->bodyPlace) > end) end = BlockEndFrame(&line->bodyPlace);
  for (ReportCloseUp& c : r->closeUp) {
    if (!c.active || c.shown || c.isTwin || c.stream != line->stream) continue;
    const TapeBlockPlace* place = c.body ? &line->bodyPlace : &line->headerPlace;
    int use = c.body ? line->bodyRead.use : line->headerRead.use;
    if (!WantsCloseUp(use) || !InBlock(r, place, c.centre)) continue;
    if (ShownCloseUps(r) >= kCloseUpsShown) {
      ++r->closeUpsLeftOut;
      continue;
    }
    c.shown = true;
    if (c.twin >= 0) r->closeUp[c.twin].shown = true;
  }
  for (ReportCloseUp& c : r->closeUp) {
    if (c.active && !c.shown && c.centre <= static_cast<double>(end)) c.active = false;
  }
}

}  // namespace

double CloseUpHalfFrames(const TapeReport* r) { return kCloseUpHalfMs * r->sampleRate / 1000.0; }

bool WantsCloseUp(int use) { return use != kBlockFirstCopy && use != kBlockMissing; }

bool InBlock(const TapeReport* r, const TapeBlockPlace* place, double frame) {
  return place->copies > 0 && frame >= static_cast<double>(place->markFrame) &&
         frame <= static_cast<double>(BlockEndFrame(place)) + CloseUpHalf(r);
}

uint64_t BlockEndFrame(const TapeBlockPlace* place) {
  uint64_t end = place->markFrame;
  for (int c = 0; c < place->copies && c < 2; ++c) {
    if (place->copyEnd[c] > end) end = place->copyEnd[c];
  }
  return end;
}

void StartTapeReport(TapeReport* report, int index, const char* recording, uint32_t sampleRate, int channels,
                     TapeDecoder* decoder) {
  std::memset(report, 0, sizeof *report);
  report->recordingIndex = index;
  (void)std::snprintf(report->recording, sizeof report->recording, "%s", recording);
  report->sampleRate = sampleRate > 0 ? sampleRate : 1;
  report->channels = channels < 1 ? 1 : (channels > kTapeMaxChannels ? kTapeMaxChannels : channels);
  uint64_t width = report->sampleRate * kFirstWidthMs / 1000;
  for (ReportChannel& c : report->channel) StartSeries(&c.envelope, width);
  for (ReportStream& s : report->stream) StartSeries(&s.speed, width);
  TapeWatch watch{report, NotePulse, NoteCopyStart, NoteCopyFault};
  WatchTapeDecoder(decoder, &watch);
}

void ReportFrames(TapeReport* r, const float* frames, size_t count) {
  size_t stride = static_cast<size_t>(r->channels);
  for (int ch = 0; ch < r->channels; ++ch) {
    ReportChannel* c = &r->channel[ch];
    uint64_t frame = r->frames;
    size_t i = 0;
    while (i < count) {
      // One bucket's stretch at a time.
      while ((frame + i) / c->envelope.width >= kReportBuckets) HalveSeries(&c->envelope);
      uint64_t bucketEnd = ((frame + i) / c->envelope.width + 1) * c->envelope.width;
      size_t stop = bucketEnd - frame < count ? static_cast<size_t>(bucketEnd - frame) : count;
      float lo = 3.4e38f, hi = -3.4e38f;
      for (size_t k = i; k < stop; ++k) {
        float x = frames[k * stride + static_cast<size_t>(ch)];
        if (!(x == x)) x = 0.0f;  // NaN reads as silence, as the decoder takes it
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
        ++c->levels[LevelBin(x)];
        if (std::fabs(x) >= kFullScale) ++c->atFullScale;
        c->ring[(frame + k) % kRingFrames] = x;
      }
      AddToSeries(&c->envelope, frame + i, lo, hi, 0.0f, static_cast<uint32_t>(stop - i));
      c->samples += stop - i;
      i = stop;
    }
  }
  r->frames += count;
}

void ReportFramesFed(TapeReport* r) {
  for (ReportCloseUp& c : r->closeUp) {
    if (c.active && !c.samplesDone) CaptureSamples(r, &c, false);
  }
}

namespace {

// A block cut short lost its bits where the recording ends: its close-up is the recording's last
// milliseconds, up to the middle.
void CloseUpAtTheEnd(TapeReport* r, const TapeFileLine* line, bool body) {
  const TapeBlockPlace* place = body ? &line->bodyPlace : &line->headerPlace;
  int use = body ? line->bodyRead.use : line->headerRead.use;
  if (use != kBlockCut || place->copies == 0) return;
  int copy = place->copies - 1;
  TapeCopyNote note{line->stream, body, copy, static_cast<double>(r->frames), place->copyBytes[copy]};
  int i = StartCloseUp(r, &note, static_cast<double>(r->frames), false);
  if (i >= 0) r->closeUp[i].atEnd = true;
}

}  // namespace

void AddReportFile(TapeReport* r, const TapeFileLine* line) {
  CloseUpAtTheEnd(r, line, false);
  CloseUpAtTheEnd(r, line, true);
  if (r->fileCount < kReportFiles) r->files[r->fileCount] = *line;
  ++r->fileCount;
  if (line->sound) {
    ++r->sound;
  } else {
    ++r->damaged;
  }
  SortCloseUps(r, line);
}

void FinishTapeReport(TapeReport* r, const TapeDecoder* decoder, const char* line,
                      bool readFailed) {
  for (ReportCloseUp& c : r->closeUp) {
    if (c.active && !c.shown) c.active = false;
    if (c.active && !c.samplesDone) CaptureSamples(r, &c, true);
  }
  GetTapeSignal(decoder, &r->signal);
  (void)std::snprintf(r->line, sizeof r->line, "%s", line);
  r->readFailed = readFailed;
}
