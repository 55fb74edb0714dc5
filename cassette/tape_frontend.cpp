// The front end of one channel: clicks taken out (the middle of five samples), a low-pass against
// noise, a high-pass against DC and hum, then edges found with a hysteresis that follows the
// pulses' height. An edge's time is the zero crossing just before the level passed the
// hysteresis, interpolated between the two samples.
// Below 32000 Hz the filtered samples go to the pulse search instead (tape_pulses.cpp).
#include <cmath>

#include "cassette/tape_stream.h"

namespace {

constexpr double kLowPassHz = 5000.0;
constexpr double kHighPassHz = 150.0;
constexpr float kHysteresisShare = 0.2f;  // of the pulses' height
constexpr float kLevelFloor = 1e-5f;
constexpr double kDropAfterUs = 3000.0;   // no half pulse is this long
// Clicks: flips closer than this are undone (at the lowest rates, where a short pulse's half may
// be one sample, less); with a fast form's pulses, whose halves may be two samples at 44100 Hz,
// only flips closer than kFastClickUs.
constexpr double kClickUs = 100.0;
constexpr double kLowRateClickUs = 60.0;
constexpr double kFastClickUs = 25.0;
// A fast form's pulses: periods (rising flip to rising flip) shorter than kFastPeriodUs, kFastRun
// of them in a row, each within kSteadyShare of their mean (at 22050 Hz a turbo pulse's halves
// are two or three samples). kSlowRun periods in a row at the
// machine's pace (a gap) end that.
constexpr double kFastPeriodUs = 300.0;
constexpr uint32_t kFastRun = 64;
constexpr uint32_t kSlowRun = 2000;
constexpr double kSteadyShare = 0.4;

}  // namespace

// An edge ends a pulse of one stream and halves a pulse of the other.
void HandOn(TapeFrontEnd* front, bool rising, double time) {
  TapeStream* ends = rising ? front->rising : front->falling;
  TapeStream* halves = rising ? front->falling : front->rising;
  if (halves != nullptr) halves->middle = time;
  if (ends != nullptr) TakeEdge(ends, time);
}

namespace {

// The middle of three samples: a click of one sample goes, an edge stays where it is, and so
// does a half pulse of two samples (a fast form's at 44100 Hz). The edge reader serves the rates
// from 32000 Hz up (the pulse search the lower ones). A click of two samples makes two flips
// close together, which undo each other (Flip).
float Lower(float a, float b) { return b < a ? b : a; }
float Higher(float a, float b) { return a < b ? b : a; }

float Median3(float a, float b, float c) { return Higher(Lower(a, b), Lower(Higher(a, b), c)); }

// Rising flips in a steady run, faster than the machine's pulses: a fast form's, whose short
// halves are no clicks. A long steady run at the machine's pace ends that.
void WatchPace(TapeFrontEnd* front, double time) {
  double period = time - front->lastRise;
  front->lastRise = time;
  FollowSteadyRun(&front->rises, period, kSteadyShare);
  bool quick = front->rises.mean < front->fastPeriod;
  if (quick && front->rises.count >= kFastRun) front->fast = true;
  if (!quick && front->rises.count >= kSlowRun) front->fast = false;
  front->minHalf = front->fast ? front->fastMinHalf : front->normalMinHalf;
}

// The pulses' height follows each half-period's peak; a click can lift it only a little at once.
void FollowLevel(TapeFrontEnd* front) {
  float peak = front->halfPeak;
  float limit = 3.0f * front->env + kLevelFloor;
  if (peak > limit) peak = limit;
  front->env += (peak - front->env) * 0.25f;
  front->hyst = front->env * kHysteresisShare;
  front->halfPeak = 0.0f;
  front->sinceFlip = 0;
}

// A flip of the hysteresis. Two flips closer than a click's length undo each other.
void Flip(TapeFrontEnd* front) {
  FollowLevel(front);
  front->high = !front->high;
  double time = front->high ? front->crossUp : front->crossDown;
  if (front->high) WatchPace(front, time);
  if (front->pending && time - front->pendingTime < front->minHalf) {
    front->pending = false;
    return;
  }
  if (front->pending) HandOn(front, front->pendingRising, front->pendingTime);
  front->pending = true;
  front->pendingRising = front->high;
  front->pendingTime = time;
}

// No edge for longer than any half pulse: the level fell (a dropout, the end of a signal).
void Sink(TapeFrontEnd* front) {
  front->env *= 0.5f;
  front->hyst = front->env * kHysteresisShare;
  front->sinceFlip = 0;
}

}  // namespace

void StartFrontEnd(TapeFrontEnd* front, uint32_t sampleRate, TapeStream* rising,
                   TapeStream* falling) {
  const double pi = 3.14159265358979323846;
  double rate = static_cast<double>(sampleRate);
  *front = TapeFrontEnd{};
  front->lpGain = static_cast<float>(1.0 - std::exp(-2.0 * pi * kLowPassHz / rate));
  double rc = 1.0 / (2.0 * pi * kHighPassHz);
  front->hpGain = static_cast<float>(rc / (rc + 1.0 / rate));
  front->env = kLevelFloor;
  front->hyst = kLevelFloor * kHysteresisShare;
  front->maxHalf = static_cast<uint32_t>(kDropAfterUs * rate / 1e6);
  // No half pulse is shorter than this: two flips closer together are a click. At the lowest
  // rates a short pulse's half may be one sample only, and noise moves its edges by a fraction.
  double clickUs = sampleRate < 10000 ? kLowRateClickUs : kClickUs;
  front->normalMinHalf = clickUs * rate / 1e6;
  front->fastMinHalf = kFastClickUs * rate / 1e6;
  front->fastPeriod = kFastPeriodUs * rate / 1e6;
  front->minHalf = front->normalMinHalf;
  front->rising = rising;
  front->falling = falling;
}

namespace {

// NaN reads as silence, far beyond full scale as clipped.
float Bounded(float x) {
  if (!(x == x)) return 0.0f;
  return x > 8.0f ? 8.0f : (x < -8.0f ? -8.0f : x);
}

// The one-pole low-pass, then the high-pass, over one sample.
float Filter(float x, float lpGain, float hpGain, float* lp, float* lpPrev, float* hp) {
  *lp += lpGain * (x - *lp);
  *hp = hpGain * (*hp + *lp - *lpPrev);
  *lpPrev = *lp;
  return *hp;
}

// One filtered sample through the edge finder, `at` + 1 its frame: zero crossings timed between
// samples, the hysteresis flipped.
inline void FindEdges(TapeFrontEnd* front, float v, float* prev, double at) {
  float a = std::fabs(v);
  if (a > front->halfPeak) front->halfPeak = a;
  if ((v < 0.0f) != (*prev < 0.0f)) {
    double t = at + static_cast<double>(*prev / (*prev - v));
    if (v >= 0.0f) {
      front->crossUp = t;
    } else {
      front->crossDown = t;
    }
  }
  *prev = v;
  if (front->high ? v < -front->hyst : v > front->hyst) {
    Flip(front);
  } else if (++front->sinceFlip > front->maxHalf) {
    Sink(front);
  }
}

// A stream reading mztape's turbo part, whose pulses no search models, takes its edges.
bool TurboEdgesWanted(const TapeFrontEnd* front) {
  return front->rising->state == kTurboPart || front->falling->state == kTurboPart;
}

// The same filters, the pulses then found by the pulse search (and the edges too while a turbo
// part is read).
void RunPulseFinderOver(TapeFrontEnd* front, const float* samples, size_t count, size_t stride,
                        uint64_t firstFrame) {
  float lp = front->lp;
  float lpPrev = front->lpPrev;
  float hp = front->hp;
  const float lpGain = front->lpGain;
  const float hpGain = front->hpGain;
  double base = static_cast<double>(firstFrame) - 1.0;
  for (size_t i = 0; i < count; ++i) {
    float v = Filter(Bounded(samples[i * stride]), lpGain, hpGain, &lp, &lpPrev, &hp);
    RunPulseFinder(front->pulses, v, firstFrame + i);
    if (TurboEdgesWanted(front)) FindEdges(front, v, &front->prev, base + static_cast<double>(i));
  }
  front->lp = lp;
  front->lpPrev = lpPrev;
  front->hp = hp;
}

}  // namespace

void FinishFrontEnd(TapeFrontEnd* front, uint64_t frames) {
  if (front->pulses != nullptr) {
    FinishPulseFinder(front->pulses, frames);
    return;
  }
  if (!front->pending) return;
  front->pending = false;
  HandOn(front, front->pendingRising, front->pendingTime);
}

void RunFrontEnd(TapeFrontEnd* front, const float* samples, size_t count, size_t stride,
                 uint64_t firstFrame) {
  if (front->pulses != nullptr) {
    RunPulseFinderOver(front, samples, count, stride, firstFrame);
    return;
  }
  float lp = front->lp;
  float lpPrev = front->lpPrev;
  float hp = front->hp;
  float prev = front->prev;
  const float lpGain = front->lpGain;
  const float hpGain = front->hpGain;
  double base = static_cast<double>(firstFrame) - 1.0;
  float* held = front->held;
  for (size_t i = 0; i < count; ++i) {
    float x = Bounded(samples[i * stride]);
    float m = Median3(held[0], held[1], x);
    held[0] = held[1];
    held[1] = x;
    float v = Filter(m, lpGain, hpGain, &lp, &lpPrev, &hp);
    FindEdges(front, v, &prev, base + static_cast<double>(i));
  }
  front->lp = lp;
  front->lpPrev = lpPrev;
  front->hp = hp;
  front->prev = prev;
}
