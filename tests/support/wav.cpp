/*
 * Writes and reads RIFF WAVE bytes: WavOfFrames turns float frames into PCM and WavBytes wraps any
 * data in fmt and data chunks, while ParseWav walks a file's chunks and WavSamples and WavLevels
 * turn its data back into integers or floats. Multi-byte fields are read low byte first.
 */
#include "tests/support/wav.h"

#include <cmath>
#include <stdexcept>

#include "tests/support/media.h"

namespace {

// Two Le16 pieces, low half first.
std::string Le32(uint32_t value) {
  return Le16(static_cast<int>(value & 0xFFFF)) + Le16(static_cast<int>(value >> 16));
}

unsigned Get16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t Get32(const std::string& bytes, size_t at) {
  return Get16(bytes, at) | (static_cast<uint32_t>(Get16(bytes, at + 2)) << 16);
}

}  // namespace

std::string WavBytes(uint32_t rate, int channels, int bits, const std::string& data, unsigned tag) {
  // Block align and byte rate: 2 channels of 16 bits give 4 bytes a frame and 176400 bytes a
  // second at 44100 Hz; the fmt chunk is 16 bytes.
  uint32_t align = static_cast<uint32_t>(channels * bits / 8);
  std::string fmt = Le16(static_cast<int>(tag)) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                    Le16(static_cast<int>(align)) + Le16(bits);
  std::string chunks = "fmt " + Le32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                       Le32(static_cast<uint32_t>(data.size())) + data;
  if (data.size() % 2 != 0) chunks += '\0';
  // The RIFF size counts "WAVE" and every chunk, pad byte included.
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string WavOfFrames(const std::vector<float>& frames, uint32_t rate, int channels, int bits) {
  std::string data;
  data.reserve(frames.size() * static_cast<size_t>(bits / 8));
  // Scaling by 127 or 32767 keeps -1 and 1 symmetric; lround rounds halves away from zero, so -0.5
  // in 8 bits is -64, stored as 64.
  double top = bits == 8 ? 127.0 : 32767.0;
  for (float x : frames) {
    long v = std::lround(std::fmax(-1.0, std::fmin(1.0, static_cast<double>(x))) * top);
    if (bits == 8) {
      data += static_cast<char>(v + 128);
    } else {
      data += Le16(static_cast<int>(v & 0xFFFF));
    }
  }
  return WavBytes(rate, channels, bits, data);
}

WavFile ParseWav(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    throw std::runtime_error("not a RIFF WAVE file");
  }
  // The RIFF size must match the file exactly, so a trailing byte makes it fail.
  if (Get32(bytes, 4) != bytes.size() - 8) throw std::runtime_error("RIFF length wrong");
  WavFile wav;
  bool haveData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    std::string id = bytes.substr(at, 4);
    uint32_t size = Get32(bytes, at + 4);
    if (at + 8 + size > bytes.size()) throw std::runtime_error("chunk beyond the file");
    if (id == "fmt ") {
      wav.tag = Get16(bytes, at + 8);
      wav.channels = static_cast<int>(Get16(bytes, at + 10));
      wav.rate = Get32(bytes, at + 12);
      wav.bits = static_cast<int>(Get16(bytes, at + 22));
    } else if (id == "data") {
      wav.data = bytes.substr(at + 8, size);
      haveData = true;
    }
    // An odd-sized chunk is followed by a pad byte, skipped here; unknown chunks are passed over
    // and a later fmt or data chunk replaces an earlier one.
    at += 8 + size + (size & 1);
  }
  // tag stays 0 when no fmt chunk was seen.
  if (wav.tag == 0 || !haveData) throw std::runtime_error("no fmt or data chunk");
  return wav;
}

std::vector<int> WavSamples(const WavFile& wav) {
  std::vector<int> samples;
  // Any width other than 8 is read as 16-bit signed pairs; an odd last byte is dropped.
  if (wav.bits == 8) {
    for (char c : wav.data) samples.push_back(static_cast<uint8_t>(c) - 128);
  } else {
    for (size_t i = 0; i + 1 < wav.data.size(); i += 2) {
      samples.push_back(static_cast<int16_t>(Get16(wav.data, i)));
    }
  }
  return samples;
}

std::vector<float> WavLevels(const WavFile& wav) {
  // Full scale 128 or 32768 maps the lowest sample to exactly -1, so a frame written as 1.0 reads
  // back as 32767/32768.
  const float scale = wav.bits == 8 ? 128.0f : 32768.0f;
  std::vector<float> levels;
  for (int sample : WavSamples(wav)) levels.push_back(static_cast<float>(sample) / scale);
  return levels;
}
