/*
 * Builds seeded MZF test files, records them as samples through the cassette encoder, damages
 * those samples in place as tapes, players and sound cards do, and decodes the result back into
 * strings a test can compare. The encoder and decoder report through callbacks whose context must
 * be a Samples or a DecodeResult, which AppendSamples and CollectDecodedFile cast it to.
 * LayoutTimes follows EncodeFiles' sequence of silence, gaps, marks and copies from the pulse
 * lengths alone, so damage can be placed on a block without decoding. Every random step uses its
 * own std::mt19937 started from a seed.
 */
#include "tests/support/tape_degrade.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "cassette/encoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A normal deviate (mean 0, deviation 1) as the sum of twelve uniform ones less 6, each uniform one
// a byte of the engine's numbers (fine enough for noise, and three numbers a deviate). The engine's
// numbers are fixed by the standard and the sum is exact in a double, so every host and standard
// library gives the same noise; std::normal_distribution leaves its method to the library.
double StandardNormal(std::mt19937& random) {
  // A byte plus a half, over 256, is uniform on 0..1 with variance close to 1/12, so twelve of
  // them have variance close to 1; adding 6 before dividing adds the twelve halves at once. All
  // bytes 0 gives about -5.977 and all 255 about +5.977, so a deviate never reaches ±6.
  uint32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t bytes = static_cast<uint32_t>(random());
    sum += (bytes & 0xFF) + ((bytes >> 8) & 0xFF) + ((bytes >> 16) & 0xFF) + (bytes >> 24);
  }
  return (sum + 6.0) / 256.0 - 6.0;
}

// Time of a block copy: every byte a start bit and eight bits, the check, the long pulse after.
double CopyUs(const TapeForm& form, const std::string& data) {
  // A byte costs a long start pulse, a long pulse per 1 bit and a short per 0 bit. The check
  // counts the 1 bits of the whole block and goes out as two bytes, high first. Example: the
  // single byte 03H has check 2, so the time is (3 long + 6 short) + (1 long + 8 short) + (2 long
  // + 7 short) + 1 long.
  const double longUs = Us(PulseNs(form.longPulse)), shortUs = Us(PulseNs(form.shortPulse));
  auto byteUs = [&](unsigned value) {
    int ones = std::popcount(value);
    return longUs + ones * longUs + (8 - ones) * shortUs;
  };
  double us = 0;
  unsigned check = 0;
  for (unsigned char c : data) {
    us += byteUs(c);
    check += static_cast<unsigned>(std::popcount(static_cast<unsigned>(c)));
  }
  return us + byteUs((check >> 8) & 0xFF) + byteUs(check & 0xFF) + longUs;
}

// The copies of a block after `at` us (the second -1 when there is one); returns the time after
// the block.
double BlockLayout(double at, const TapeForm& form, uint32_t gap, const TapeMarkShape& mark,
                   const std::string& data, double* copies) {
  const double longUs = Us(PulseNs(form.longPulse)), shortUs = Us(PulseNs(form.shortPulse));
  // Before the first copy come `gap` short pulses, the mark's longs and shorts and one long; `at`
  // stays in microseconds and the copies are stored in seconds.
  at += gap * shortUs + mark.longs * longUs + mark.shorts * shortUs + longUs;
  copies[0] = at / 1e6;
  at += CopyUs(form, data);
  copies[1] = -1;
  // A one-copy form ends here with copies[1] at -1; otherwise `spacerPulses` short pulses separate
  // the two copies.
  if (form.copies < 2) return at;
  at += form.spacerPulses * shortUs;
  copies[1] = at / 1e6;
  return at + CopyUs(form, data);
}

// Filters in place from rest: as a high-pass it keeps y = gain (y + x - xPrev), the discrete RC
// high-pass; as a low-pass it moves y the share `gain` of the way towards each x.
void OnePole(Samples* s, double gain, bool highPass) {
  float y = 0, xPrev = 0;
  for (float& x : *s) {
    if (highPass) {
      y = static_cast<float>(gain * (y + x - xPrev));
      xPrev = x;
    } else {
      y += static_cast<float>(gain * (x - y));
    }
    x = y;
  }
}

// A second-order Butterworth low-pass section (bilinear transform).
void Biquad(Samples* s, uint32_t rate, double hz) {
  // k pre-warps the cut-off for the bilinear transform, and the coefficients give a gain of
  // exactly 1 at DC; the state is kept in double and only each output is stored as float.
  double k = std::tan(kPi * hz / rate);
  double norm = 1 / (1 + std::sqrt(2.0) * k + k * k);
  double b0 = k * k * norm, b1 = 2 * b0, b2 = b0;
  double a1 = 2 * (k * k - 1) * norm, a2 = (1 - std::sqrt(2.0) * k + k * k) * norm;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& x : *s) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    x = static_cast<float>(y);
  }
}

}  // namespace

void AppendSamples(void* context, const float* samples, size_t count) {
  Samples* out = static_cast<Samples*>(context);
  out->insert(out->end(), samples, samples + count);
}

TapeTestFile MakeTapeTestFile(const std::string& name, int attribute, size_t bodySize,
                              uint32_t seed) {
  TapeTestFile file;
  file.header.assign(kTapeHeaderSize, '\0');
  file.header[0] = static_cast<char>(attribute);
  // The name fills bytes 1 to 17, padded with CR; a longer name is cut to 17 characters.
  for (size_t i = 0; i < 17; ++i) file.header[1 + i] = i < name.size() ? name[i] : '\r';
  // Size in bytes 18 and 19, low byte first; bytes 40 to 127 stay zero.
  file.header[18] = static_cast<char>(bodySize & 0xFF);
  file.header[19] = static_cast<char>(bodySize >> 8);
  file.header[20] = 0x00;
  file.header[21] = 0x12;
  file.header[22] = 0x34;
  file.header[23] = 0x12;
  std::mt19937 random(seed);
  // The same generator runs on from header bytes 24..39 into the body, so one seed fixes both.
  for (size_t i = 24; i < 40; ++i) file.header[i] = static_cast<char>(random() & 0xFF);
  file.body.resize(bodySize);
  for (char& c : file.body) c = static_cast<char>(random() & 0xFF);
  return file;
}

Samples EncodeFiles(const std::vector<TapeTestFile>& files, uint32_t rate, const TapeForm& form,
                    bool invert, uint32_t silenceMs) {
  Samples out;
  TapeEncoder encoder;
  // Silence goes to the encoder in microseconds, 500 ms being 500000; the body length is passed as
  // a 16-bit Size.
  StartTapeEncoder(&encoder, rate, invert, AppendSamples, &out);
  EncodeSilence(&encoder, silenceMs * 1000);
  for (const TapeTestFile& f : files) {
    EncodeTapeFile(&encoder, form, reinterpret_cast<const uint8_t*>(f.header.data()),
                   reinterpret_cast<const uint8_t*>(f.body.data()),
                   static_cast<uint16_t>(f.body.size()));
    EncodeSilence(&encoder, silenceMs * 1000);
  }
  FinishTapeEncoder(&encoder);
  return out;
}

std::vector<BlockTimes> LayoutTimes(const std::vector<TapeTestFile>& files, const TapeForm& form,
                                    uint32_t silenceMs) {
  std::vector<BlockTimes> times;
  // Starts after the leading silence and adds the silence after each file, as EncodeFiles records
  // it, so each file's times include every earlier file and gap.
  double at = silenceMs * 1000.0;
  for (const TapeTestFile& f : files) {
    BlockTimes t{};
    at = BlockLayout(at, form, form.headerGapPulses, form.headerMark, f.header, t.headerCopy);
    at = BlockLayout(at, form, form.bodyGapPulses, form.bodyMark, f.body, t.bodyCopy);
    t.fileEnd = at / 1e6;
    times.push_back(t);
    at += silenceMs * 1000.0;
  }
  return times;
}

Samples Warp(const Samples& in, uint32_t inRate, uint32_t outRate, double speed,
             double wowDepth, double wowHz, double flutterDepth, double flutterHz) {
  Samples out;
  double position = 0;  // in input samples
  // position counts input samples; step turns output samples into input ones, e.g. 44100 into
  // 22050 is 2 a sample, and `speed` 1.2 makes it 2.4, shortening the result by that factor.
  double step = static_cast<double>(inRate) / outRate;
  // Stopping once position + 1 reaches the end keeps in[i + 1] inside the input for the linear
  // interpolation.
  for (size_t n = 0; position + 1 < static_cast<double>(in.size()); ++n) {
    size_t i = static_cast<size_t>(position);
    double frac = position - static_cast<double>(i);
    out.push_back(static_cast<float>(in[i] * (1 - frac) + in[i + 1] * frac));
    double t = static_cast<double>(n) / outRate;
    // Wow and flutter are sines over output time added to 1, so a depth of 0.03 swings the speed
    // by ±3 %.
    double rate = speed * (1 + wowDepth * std::sin(2 * kPi * wowHz * t) +
                           flutterDepth * std::sin(2 * kPi * flutterHz * t));
    position += step * rate;
  }
  return out;
}

void Amplify(Samples* s, double decibels) {
  // Decibels of amplitude: +6 dB multiplies by about 1.995, -20 dB by 0.1.
  float gain = static_cast<float>(std::pow(10.0, decibels / 20));
  for (float& x : *s) x *= gain;
}

void Clip(Samples* s, float limit) {
  for (float& x : *s) x = std::clamp(x, -limit, limit);
}

void Invert(Samples* s) {
  for (float& x : *s) x = -x;
}

void AddOffset(Samples* s, uint32_t rate, float level, float swing, double hz) {
  for (size_t n = 0; n < s->size(); ++n) {
    (*s)[n] += level + swing * static_cast<float>(std::sin(2 * kPi * hz * n / rate));
  }
}

void HighPass(Samples* s, uint32_t rate, double hz) {
  // The RC time constant of the cut-off; at 44100 Hz and 10 Hz the gain rc / (rc + 1/rate) is
  // about 0.99858.
  double rc = 1 / (2 * kPi * hz);
  OnePole(s, rc / (rc + 1.0 / rate), true);
}

void LowPass(Samples* s, uint32_t rate, double hz) {
  // Two passes of the same second-order section make fourth order; each is 3 dB down at `hz`, so
  // the pair is 6 dB down there.
  Biquad(s, rate, hz);
  Biquad(s, rate, hz);
}

void AddNoise(Samples* s, double snrDb, uint32_t seed) {
  double power = 0;
  size_t loud = 0;
  // Power is taken only over samples above 1e-6 in size, so the silences do not lower the
  // reference; with none, the reference RMS is 0.1.
  for (float x : *s) {
    if (std::fabs(x) > 1e-6f) {
      power += static_cast<double>(x) * x;
      ++loud;
    }
  }
  double rms = loud == 0 ? 0.1 : std::sqrt(power / loud);
  std::mt19937 random(seed);
  // Example: a signal RMS of 0.5 at 20 dB gives a noise deviation of 0.05.
  double deviation = rms / std::pow(10.0, snrDb / 20);
  for (float& x : *s) x += static_cast<float>(deviation * StandardNormal(random));
}

void AddHum(Samples* s, uint32_t rate, double hz, float level) {
  for (size_t n = 0; n < s->size(); ++n) {
    // The second and third harmonics, at 0.3 and 0.2 of the fundamental with phases of 1 and 2
    // radians, can make the sum peak above `level`.
    double t = static_cast<double>(n) / rate;
    (*s)[n] += level * static_cast<float>(std::sin(2 * kPi * hz * t) +
                                          0.3 * std::sin(2 * kPi * 2 * hz * t + 1) +
                                          0.2 * std::sin(2 * kPi * 3 * hz * t + 2));
  }
}

void AddClicks(Samples* s, uint32_t rate, double perSecond, uint32_t seed) {
  std::mt19937 random(seed);
  // 2 s at 44100 Hz and 5 per second gives 10 clicks. Positions run to size - 3, so at + 1 stays
  // inside; two clicks may fall on one place.
  size_t count = static_cast<size_t>(perSecond * s->size() / rate);
  for (size_t k = 0; k < count && s->size() > 4; ++k) {
    size_t at = random() % (s->size() - 2);
    float level = (random() & 1) ? 0.95f : -0.95f;
    (*s)[at] = level;
    if (random() & 1) (*s)[at + 1] = level;
  }
}

void Dropout(Samples* s, uint32_t rate, double startSecond, double lengthMs) {
  // Both ends are clamped to the recording, so a dropout past its end is shortened or does
  // nothing.
  size_t from = static_cast<size_t>(startSecond * rate);
  size_t to = from + static_cast<size_t>(lengthMs * rate / 1000);
  for (size_t n = from; n < to && n < s->size(); ++n) (*s)[n] = 0;
}

Samples Splice(const Samples& first, const Samples& second, uint32_t rate, double atSecond) {
  // The cut is clamped to the shorter recording; the result always has second's length, first's
  // samples before `at` standing in for second's.
  size_t at = std::min(static_cast<size_t>(atSecond * rate), std::min(first.size(), second.size()));
  Samples out(first.begin(), first.begin() + static_cast<long>(at));
  out.insert(out.end(), second.begin() + static_cast<long>(at), second.end());
  return out;
}

void Quantise(Samples* s, int bits) {
  // scale is 2^(bits - 1), 32768 for 16 bits; values are clamped to -scale..scale - 1 as a
  // two's-complement sample is, so 1.0 comes back as 32767/32768.
  double scale = std::ldexp(1.0, bits - 1);
  for (float& x : *s) {
    double q = std::round(static_cast<double>(x) * scale);
    q = std::clamp(q, -scale, scale - 1);
    x = static_cast<float>(q / scale);
  }
}

Samples NoiseOnly(size_t count, float level, uint32_t seed) {
  std::mt19937 random(seed);
  Samples out(count);
  for (float& x : out) x = static_cast<float>(level * StandardNormal(random));
  return out;
}

Samples Interleave(const std::vector<Samples>& channels) {
  size_t frames = 0;
  for (const Samples& c : channels) frames = std::max(frames, c.size());
  // Frames follow the longest channel and a shorter one's missing samples stay 0: channels of 3
  // and 2 samples give 6 samples, the last 0.
  Samples out(frames * channels.size(), 0.0f);
  for (size_t k = 0; k < channels.size(); ++k) {
    for (size_t n = 0; n < channels[k].size(); ++n) out[n * channels.size() + k] = channels[k][n];
  }
  return out;
}

void CollectDecodedFile(void* context, const TapeFileRead* file) {
  DecodeResult* result = static_cast<DecodeResult*>(context);
  DecodedFile d;
  // The decoder's buffers are copied into strings; the copy of `read` has its body pointers
  // cleared so no test reads through them later.
  d.header.assign(reinterpret_cast<const char*>(file->header), kTapeHeaderSize);
  d.body.assign(reinterpret_cast<const char*>(file->body), file->bodyLength);
  if (file->form != kFilePlain) {
    d.loader.assign(reinterpret_cast<const char*>(file->loaderHeader), kTapeHeaderSize);
    d.loader.append(reinterpret_cast<const char*>(file->loaderBody), file->loaderLength);
  }
  d.read = *file;
  d.read.body = nullptr;
  d.read.loaderBody = nullptr;
  result->files.push_back(d);
}

DecodeResult DecodeSamples(const Samples& frames, uint32_t rate, int channels, size_t piece) {
  DecodeResult result;
  TapeDecoder* decoder = CreateTapeDecoder(rate, channels, CollectDecodedFile, &result);
  // Frames, not samples, are fed: 10000 frames in pieces of 4096 go in as 4096, 4096 and 1808. The
  // signal is read after FinishTapeDecoder and before the decoder is destroyed.
  size_t total = frames.size() / static_cast<size_t>(channels);
  for (size_t at = 0; at < total; at += piece) {
    size_t n = std::min(piece, total - at);
    FeedTapeDecoder(decoder, frames.data() + at * static_cast<size_t>(channels), n);
  }
  FinishTapeDecoder(decoder);
  GetTapeSignal(decoder, &result.signal);
  DestroyTapeDecoder(decoder);
  return result;
}
