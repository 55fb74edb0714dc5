/*
 * Reads the ROM-disk header and counts the 1 bits over the image, so a caller can set them against
 * the header's two checks.
 */
#include "formats/romdisk.h"

#include "formats/bytes.h"

namespace {

int CountBits(const uint8_t* bytes, uint32_t count) {
  int bits = 0;
  for (uint32_t i = 0; i < count; ++i) bits += __builtin_popcount(bytes[i]);
  return bits;
}

}  // namespace

RomDiskHead ReadRomDiskHead(const uint8_t* header) {
  return {Get16(header), Get16(header + 2), Get16(header + 4), Get16(header + 6), header[8]};
}

int RomDiskHeadBits(const uint8_t* image) { return CountBits(image, kRomDiskHeadChecked); }

uint16_t RomDiskProgramBits(const uint8_t* image, uint16_t size) {
  // The count is cut to 16 bits, as the header's checkSum holds it.
  return static_cast<uint16_t>(CountBits(image + kRomDiskHeaderSize, size));
}
