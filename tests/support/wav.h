// WAV files in the tests: made (the RIFF bytes around samples as stored, and around frames of
// floating samples in 8 or 16 bits, as a sound card stores them) and read back (a program's
// recording, to check it or to play it into the emulated machine).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A RIFF WAV file of `data`, the interleaved samples as stored, under the format tag `tag`
// (1 PCM, 3 floating point, anything else for a format no reader knows). Data of an odd length
// is followed by the pad byte the RIFF form asks for, as libsndfile writes it.
std::string WavBytes(uint32_t rate, int channels, int bits, const std::string& data,
                     unsigned tag = 1);

// A PCM WAV file of interleaved frames in -1..1 (beyond that clipped), rounded to `bits` bits:
// 16, or 8 (unsigned, as WAV stores them).
std::string WavOfFrames(const std::vector<float>& frames, uint32_t rate, int channels,
                        int bits = 16);

// A WAV file as read back: its format and the bytes of its data chunk.
struct WavFile {
  unsigned tag = 0;
  int channels = 0;
  uint32_t rate = 0;
  int bits = 0;
  std::string data;
};

// The fmt and data chunks of a RIFF WAV file; std::runtime_error when the file is not one or
// they are not there whole.
WavFile ParseWav(const std::string& bytes);

// The samples of a PCM WAV file of 8 bits (unsigned) or 16, centred on 0.
std::vector<int> WavSamples(const WavFile& wav);

// The same in -1..1 (full scale 128 or 32768), as a sound card plays them.
std::vector<float> WavLevels(const WavFile& wav);
