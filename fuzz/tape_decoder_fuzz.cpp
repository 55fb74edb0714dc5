// The tape decoder fed samples: either raw 16-bit samples from the input, or a recording of a
// header and body taken from the input, with samples then overwritten by the input's last bytes.
// Whatever comes, no file may be called sound unless its body has the header's Size; and an
// untouched recording must come back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cassette/decoder.h"
#include "cassette/encoder.h"
#include "formats/bytes.h"
#include "fuzz/tape_input.h"

namespace {

struct Found {
  int files;
  int sound;
  bool exact;
  const uint8_t* header;
  const uint8_t* body;
  uint32_t size;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

void Check(void* context, const TapeFileRead* file) {
  Found* found = static_cast<Found*>(context);
  ++found->files;
  Require(file->headerRead.use >= kBlockFirstCopy && file->headerRead.use <= kBlockMissing);
  Require(file->bodyRead.use >= kBlockFirstCopy && file->bodyRead.use <= kBlockMissing);
  Require(file->bodyLength <= kTapeMaxBody);
  if (file->bodyLength > 0) Require(file->body != nullptr);
  if (!file->sound) return;
  ++found->sound;
  Require(file->bodyLength == Get16(file->header + 18));
  if (found->header != nullptr && std::memcmp(file->header, found->header, kTapeHeaderSize) == 0 &&
      file->bodyLength == found->size &&
      (found->size == 0 || std::memcmp(file->body, found->body, found->size) == 0)) {
    found->exact = true;
  }
}

void Decode(const float* frames, size_t frameCount, uint32_t rate, int channels, Found* found) {
  TapeDecoder* decoder = CreateTapeDecoder(rate, channels, Check, found);
  Require(decoder != nullptr);
  size_t piece = 1 + frameCount % 997;
  for (size_t at = 0; at < frameCount; at += piece) {
    size_t n = frameCount - at < piece ? frameCount - at : piece;
    FeedTapeDecoder(decoder, frames + at * static_cast<size_t>(channels), n);
  }
  FinishTapeDecoder(decoder);
  TapeSignal signal;
  GetTapeSignal(decoder, &signal);
  Require(signal.channel >= -1 && signal.channel < channels);
  DestroyTapeDecoder(decoder);
}

// Raw samples: 16-bit, little-endian, interleaved.
void RawSamples(const uint8_t* data, size_t size, uint32_t rate, int channels) {
  static float frames[kFuzzMaxSamples];
  size_t count = TakeRawSamples(data, size, channels, frames);
  Found found{};
  Decode(frames, count, rate, channels, &found);
}

// A recording of the input's header and body; bytes after them overwrite samples, four at a
// time (a position and a level).
void MutatedRecording(const uint8_t* data, size_t size, uint32_t rate, bool twoCopies) {
  static float samples[kFuzzMaxSamples];
  FuzzTapeFile file;
  TakeTapeFile(data, size, 64, &file);
  size_t count = RecordTapeFile(&file, rate, 500, twoCopies, samples);
  bool touched = false;
  for (size_t at = file.used; at + 4 <= size && count > 0; at += 4) {
    size_t position = Get16(data + at) * static_cast<size_t>(data[at + 2] + 1) % count;
    samples[position] = (static_cast<int>(data[at + 3]) - 128) / 100.0f;
    touched = true;
  }
  Found found{};
  found.header = file.header;
  found.body = file.body;
  found.size = file.bodySize;
  Decode(samples, count, rate, 1, &found);
  if (!touched) Require(found.files == 1 && found.sound == 1 && found.exact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t rates[] = {8000, 11025, 22050, 44100};
  uint32_t rate = rates[data[1] & 3];
  if ((data[0] & 1) == 0) {
    RawSamples(data + 2, size - 2, rate, 1 + (data[0] >> 1) % 3);
  } else {
    MutatedRecording(data + 2, size - 2, rates[data[1] & 1], (data[0] & 2) != 0);
  }
  return 0;
}
