// What the tape fuzz targets make of their input: raw samples, or a file recorded by the encoder
// from the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cassette/recording.h"

constexpr size_t kFuzzMaxSamples = 1 << 20;
constexpr uint16_t kFuzzMaxBody = 128;

// 16-bit little-endian interleaved samples of `channels` channels, as many whole frames as fit
// in kFuzzMaxSamples samples; returns the frames.
size_t TakeRawSamples(const uint8_t* data, size_t size, int channels, float* frames);

// A header and body from the input (the body's size is the header's, below `bodyLimit`), and
// what the input has left after them.
struct FuzzTapeFile {
  uint8_t header[kTapeHeaderSize];
  uint8_t body[kFuzzMaxBody];
  uint16_t bodySize;
  size_t used;  // input bytes taken
};
void TakeTapeFile(const uint8_t* data, size_t size, uint16_t bodyLimit, FuzzTapeFile* file);

// The file recorded at `rate` with gaps of 200 and `bodyGap` short pulses and 20 ms of silence
// either side, inverted when the header's first byte has its top bit; returns the samples (at most
// kFuzzMaxSamples).
size_t RecordTapeFile(const FuzzTapeFile* file, uint32_t rate, int bodyGap, bool twoCopies,
                      float* samples);
