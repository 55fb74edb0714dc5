#include "tests/support/wav.h"

#include <cmath>

#include "tests/support/media.h"

namespace {

std::string Le32(uint32_t value) {
  return Le16(static_cast<int>(value & 0xFFFF)) + Le16(static_cast<int>(value >> 16));
}

}  // namespace

std::string WavBytes(uint32_t rate, int channels, int bits, const std::string& data, unsigned tag) {
  uint32_t align = static_cast<uint32_t>(channels * bits / 8);
  std::string fmt = Le16(static_cast<int>(tag)) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                    Le16(static_cast<int>(align)) + Le16(bits);
  std::string chunks = "fmt " + Le32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                       Le32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string WavOfFrames(const std::vector<float>& frames, uint32_t rate, int channels, int bits) {
  std::string data;
  data.reserve(frames.size() * static_cast<size_t>(bits / 8));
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
