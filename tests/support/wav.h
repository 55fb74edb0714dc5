// WAV files made in the tests: the RIFF bytes around samples as stored, and around frames of
// floating samples in 8 or 16 bits, as a sound card stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A RIFF WAV file of `data`, the interleaved samples as stored, under the format tag `tag`
// (1 PCM, 3 floating point, anything else for a format no reader knows).
std::string WavBytes(uint32_t rate, int channels, int bits, const std::string& data,
                     unsigned tag = 1);

// A PCM WAV file of interleaved frames in -1..1 (beyond that clipped), rounded to `bits` bits:
// 16, or 8 (unsigned, as WAV stores them).
std::string WavOfFrames(const std::vector<float>& frames, uint32_t rate, int channels,
                        int bits = 16);
