#include "cassette/encoder.h"

namespace {

constexpr uint32_t kNsPerSecond = 1000000000;

void Flush(TapeEncoder* encoder) {
  if (encoder->buffered == 0) return;
  encoder->sink(encoder->context, encoder->buffer, encoder->buffered);
  encoder->buffered = 0;
}

// One stretch of constant level. Its end falls on the sample nearest to the nominal time, so every
// stretch, and every pulse, is within one sample of its nominal length, and no error adds up. The
// time is kept in whole seconds and nanoseconds, so that no product overflows however long the
// recording.
void Level(TapeEncoder* encoder, float level, uint64_t nanoseconds) {
  encoder->elapsedSeconds += nanoseconds / kNsPerSecond;
  uint64_t ns = encoder->elapsedNs + nanoseconds % kNsPerSecond;
  if (ns >= kNsPerSecond) {
    ns -= kNsPerSecond;
    ++encoder->elapsedSeconds;
  }
  encoder->elapsedNs = static_cast<uint32_t>(ns);
  uint64_t end = encoder->elapsedSeconds * encoder->sampleRate +
                 (ns * encoder->sampleRate + kNsPerSecond / 2) / kNsPerSecond;
  while (encoder->samplesDone < end) {
    if (encoder->buffered == kEncoderBufferSize) Flush(encoder);
    encoder->buffer[encoder->buffered++] = level;
    ++encoder->samplesDone;
  }
}

void Pulse(TapeEncoder* encoder, const TapePulseShape& pulse) {
  Level(encoder, encoder->high, pulse.highNs);
  Level(encoder, -encoder->high, pulse.lowNs);
}

void Pulses(TapeEncoder* encoder, const TapePulseShape& pulse, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Pulse(encoder, pulse);
}

// Start bit, then the eight bits, most significant first.
void Byte(TapeEncoder* encoder, const TapeForm& form, uint8_t value) {
  Pulse(encoder, form.longPulse);
  for (int bit = 7; bit >= 0; --bit) {
    Pulse(encoder, ((value >> bit) & 1) != 0 ? form.longPulse : form.shortPulse);
  }
}

void BlockCopy(TapeEncoder* encoder, const TapeForm& form, const uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) Byte(encoder, form, data[i]);
  uint16_t check = TapeBlockCheck(data, length);
  Byte(encoder, form, static_cast<uint8_t>(check >> 8));
  Byte(encoder, form, static_cast<uint8_t>(check & 0xFF));
  Pulse(encoder, form.longPulse);
}

// Gap, tape mark, 1 long, then the block in each copy with the spacer between. Returns the
// sample at which the mark begins.
uint64_t Block(TapeEncoder* encoder, const TapeForm& form, uint32_t gapPulses,
               const TapeMarkShape& mark, const uint8_t* data, uint32_t length) {
  Pulses(encoder, form.shortPulse, gapPulses);
  uint64_t markSample = encoder->samplesDone;
  Pulses(encoder, form.longPulse, mark.longs);
  Pulses(encoder, form.shortPulse, mark.shorts);
  Pulse(encoder, form.longPulse);
  for (int copy = 0; copy < form.copies; ++copy) {
    if (copy > 0) Pulses(encoder, form.shortPulse, form.spacerPulses);
    BlockCopy(encoder, form, data, length);
  }
  return markSample;
}

}  // namespace

void StartTapeEncoder(TapeEncoder* encoder, uint32_t sampleRate, bool invert, TapeSampleSink sink,
                      void* context) {
  encoder->sampleRate = sampleRate;
  encoder->high = invert ? -kTapeLevel : kTapeLevel;
  encoder->elapsedSeconds = 0;
  encoder->elapsedNs = 0;
  encoder->samplesDone = 0;
  encoder->sink = sink;
  encoder->context = context;
  encoder->buffered = 0;
}

void EncodeSilence(TapeEncoder* encoder, uint32_t microseconds) {
  Level(encoder, 0.0f, static_cast<uint64_t>(microseconds) * 1000);
}

uint64_t EncodeTapeFile(TapeEncoder* encoder, const TapeForm& form, const uint8_t* header,
                        const uint8_t* body, uint16_t size) {
  uint64_t mark = Block(encoder, form, form.headerGapPulses, form.headerMark, header,
                        kTapeHeaderSize);
  Block(encoder, form, form.bodyGapPulses, form.bodyMark, body, size);
  return mark;
}

void FinishTapeEncoder(TapeEncoder* encoder) { Flush(encoder); }
