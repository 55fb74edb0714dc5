/*
 * Turns fuzz input into samples for the tape targets: either raw 16-bit samples scaled to floats,
 * or a header and body cut from the input and played through the tape encoder, whose callback
 * copies its output into the caller's buffer up to kFuzzMaxSamples.
 */
#include "fuzz/tape_input.h"

#include <cstring>

#include "cassette/encoder.h"
#include "formats/bytes.h"

namespace {

struct Recording {
  float* samples;
  size_t count;
};

void Append(void* context, const float* samples, size_t count) {
  Recording* r = static_cast<Recording*>(context);
  // Samples past the cap are dropped, so a long recording is cut short rather than overrunning the
  // buffer.
  if (count > kFuzzMaxSamples - r->count) count = kFuzzMaxSamples - r->count;
  std::memcpy(r->samples + r->count, samples, count * sizeof(float));
  r->count += count;
}

}  // namespace

size_t TakeRawSamples(const uint8_t* data, size_t size, int channels, float* frames) {
  size_t count = size / 2;
  if (count > kFuzzMaxSamples) count = kFuzzMaxSamples;
  // Drops a partial frame: 1001 samples over 2 channels become 1000, returned as 500 frames.
  count -= count % static_cast<size_t>(channels);
  for (size_t i = 0; i < count; ++i) {
    frames[i] = static_cast<int16_t>(Get16(data + 2 * i)) / 32768.0f;
  }
  return count / static_cast<size_t>(channels);
}

void TakeTapeFile(const uint8_t* data, size_t size, uint16_t bodyLimit, FuzzTapeFile* file) {
  *file = FuzzTapeFile{};
  size_t take = size < kTapeHeaderSize ? size : kTapeHeaderSize;
  std::memcpy(file->header, data, take);
  if (bodyLimit > kFuzzMaxBody) bodyLimit = kFuzzMaxBody;
  // Header byte 18 modulo the limit: 200 with a limit of 64 gives 8, and the header is rewritten
  // to match; body bytes past the input's end stay zero from the reset above.
  file->bodySize = static_cast<uint16_t>(file->header[18] % bodyLimit);
  Put16(file->header + 18, file->bodySize);
  for (uint16_t i = 0; i < file->bodySize && take + i < size; ++i) file->body[i] = data[take + i];
  file->used = take + file->bodySize < size ? take + file->bodySize : size;
}

size_t RecordTapeFile(const FuzzTapeFile* file, uint32_t rate, int bodyGap, bool twoCopies,
                      float* samples) {
  Recording r{samples, 0};
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, (file->header[0] & 0x80) != 0, Append, &r);
  EncodeSilence(&encoder, 20000);
  const TapeForm form = TapeFormWithGaps(kConventionalForm, "fuzz", 200, static_cast<uint32_t>(bodyGap),
                                         twoCopies ? 2 : 1);
  EncodeTapeFile(&encoder, form, file->header, file->body, file->bodySize);
  EncodeSilence(&encoder, 20000);
  FinishTapeEncoder(&encoder);
  return r.count;
}
