/*
 * Recognises RAM-disk images by their magic and steps the entry chain one entry at a time without
 * reading past the image.
 */
#include "formats/ramdisk.h"

#include <cstring>

#include "formats/bytes.h"

bool IsRamDisk(const uint8_t* header) {
  for (int i = 0; i < kRamDiskMagicLength; ++i) {
    // Offset 8 must hold 8 and offset 15 must hold 15: each magic byte equals its own offset.
    if (header[kRamDiskMagicAt + i] != kRamDiskMagicAt + i) return false;
  }
  return true;
}

RamDiskHead ReadRamDiskHead(const uint8_t* header) { return {Get16(header), Get16(header + 2)}; }

bool ReadRamEntry(const uint8_t* image, uint32_t length, uint16_t at, uint16_t* entryLength,
                  RamEntryStr* record) {
  if (static_cast<uint32_t>(at) + kRamEntryLengthSize > length) return false;
  *entryLength = Get16(image + at);
  if (*entryLength == 0) return false;
  std::memset(record, 0, sizeof *record);
  uint16_t from = static_cast<uint16_t>(at + kRamEntryLengthSize);
  // When the record would start past the image, nothing is copied and the record stays all zero.
  if (from < length) {
    uint32_t available = length - from;
    std::memcpy(record, image + from, available < sizeof *record ? available : sizeof *record);
  }
  return true;
}
