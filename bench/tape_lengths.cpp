// How long a recording of a 25 KiB machine-code program is in each form: the machine's own
// (each block twice), the fast form (each block once), and the turbo form at 2 and 3 times the
// speed (the loader in the standard pulses, then the program). The program's bytes are
// pseudo-random, half of their bits 1, as compressed or packed code is.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cassette/encoder.h"
#include "cassette/turbo.h"
#include "formats/bytes.h"
#include "formats/mzf.h"

namespace {

constexpr uint16_t kSize = 25600;
uint8_t header[kMzfHeaderSize];
uint8_t body[kSize];

void Discard(void*, const float*, size_t) {}

double Seconds(int form, int factor) {
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, 44100, false, Discard, nullptr);
  if (form == 0) EncodeTapeFile(&encoder, kConventionalForm, header, body, kSize);
  if (form == 1) EncodeTapeFile(&encoder, kFastForm, header, body, kSize);
  if (form == 2 && EncodeTurboFile(&encoder, header, body, kSize, factor) != nullptr) return 0;
  FinishTapeEncoder(&encoder);
  return static_cast<double>(encoder.elapsedSeconds) + encoder.elapsedNs / 1e9;
}

}  // namespace

int main() {
  const uint8_t name[] = "GAME";
  CMTHeaderStr h;
  BuildMzfHeader(&h, kMachineCodeAttribute, name, kSize, 0x1200, 0x1200);
  std::memcpy(header, &h, sizeof header);
  uint32_t x = 12345;
  for (uint8_t& b : body) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  const double conventional = Seconds(0, 0);
  std::printf("Recording of a %u-byte machine-code program:\n", kSize);
  std::printf("  %-14s %7s %9s\n", "form", "length", "of conv.");
  const struct {
    const char* name;
    int form;
    int factor;
  } rows[] = {{"conventional", 0, 0}, {"fast", 1, 0}, {"turbo 2", 2, 2}, {"turbo 3", 2, 3}};
  for (const auto& row : rows) {
    double s = Seconds(row.form, row.factor);
    std::printf("  %-14s %2d:%04.1f %8.0f %%\n", row.name, static_cast<int>(s) / 60,
                s - 60 * (static_cast<int>(s) / 60), 100 * s / conventional);
  }
  return 0;
}
